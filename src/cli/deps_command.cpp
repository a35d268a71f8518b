#include "cli/commands.h"
#include "cli/scan_report.h"
#include "package/map_requirements.h"

namespace maplens::cli {

int Deps(const std::optional<std::filesystem::path>& systemFolder,
         const std::vector<std::string>& files, const PrintLine& print) {
    int status = 0;
    RequirementChecker checker(systemFolder);
    MapRequirements requirements;
    std::string error;
    for (const std::string& file : files) {
        if (!checker.Check(std::filesystem::path(file), requirements, &error)) {
            print(ErrorReport(file, error));
            status = 1;
            continue;
        }
        print(RequirementsReport(file, requirements));
        if (!requirements.complete) status = 1;
    }
    return status;
}

}  // namespace maplens::cli
