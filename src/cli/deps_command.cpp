/*
 * Reads each map's package tables, hands them to one requirements checker shared by the whole run,
 * and prints one line per map; a map that cannot be read gets an error line and the loop goes on.
 */
#include "cli/commands.h"
#include "cli/scan_report.h"
#include "pack/pack_install.h"
#include "package/map_requirements.h"

namespace maplens::cli {

int Deps(const std::optional<std::filesystem::path>& systemFolder,
         const std::vector<std::string>& files, const PrintLine& print) {
    int status = 0;
    RequirementChecker checker(systemFolder);
    MapRequirements requirements;
    std::string error;
    for (const std::string& file : files) {
        // Declared inside the loop so that nothing read from one map carries over.
        PackageTables tables;
        if (!ReadPackageFileTables(std::filesystem::path(file), tables, &error)) {
            print(ErrorReport(file, error));
            status = 1;
            continue;
        }
        requirements = checker.Check(tables);
        print(RequirementsReport(file, requirements));
        if (!requirements.complete) status = 1;
    }
    return status;
}

}  // namespace maplens::cli
