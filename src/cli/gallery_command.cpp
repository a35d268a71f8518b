// maplens-scan gallery: the page of a collection of maps, with one report line per map.
#include <cstdio>
#include <mutex>
#include <string>

#include "cli/commands.h"
#include "cli/scan_report.h"
#include "gallery/gallery_builder.h"
#include "package/map_requirements.h"

namespace maplens::cli {
namespace {

// The page's marks from the requirements check of the game in one System folder. The checker
// reads each package of the game once for all maps; the gallery asks from several threads.
class GameRequirements : public gallery::RequirementsProvider {
  public:
    explicit GameRequirements(const std::filesystem::path& systemFolder) : checker_(systemFolder) {}

    std::optional<gallery::MapRequirements> Requirements(
        const std::filesystem::path& package) const override {
        MapRequirements found;
        std::string error;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!checker_.Check(package, found, &error)) return std::nullopt;
        }
        gallery::MapRequirements page;
        page.newerThanGame = found.newerThanGame;
        for (const RequiredPackage& needed : found.needs)
            page.packages.push_back({needed.name, !needed.file || !needed.missing.empty()});
        return page;
    }

  private:
    mutable std::mutex mutex_;
    mutable RequirementChecker checker_;
};

}  // namespace

int Gallery(const std::filesystem::path& outDir, const std::filesystem::path& gameFolder,
            const std::vector<std::string>& files, const PrintLine& print) {
    gallery::GalleryOptions options;
    options.outDir = outDir;
    options.gameFolder = gameFolder;
    // No game: the page leaves requirements out, as the window shows no mark without one.
    std::optional<GameRequirements> requirements;
    if (!gameFolder.empty()) {
        requirements.emplace(gameFolder);
        options.requirements = &*requirements;
    }
    std::vector<std::filesystem::path> maps;
    maps.reserve(files.size());
    for (const std::string& file : files) maps.emplace_back(file);
    int status = 0;
    std::string error;
    const bool written = gallery::WriteGallery(
        options, maps,
        [&](const gallery::MapOutcome& outcome) {
            switch (outcome.kind) {
                case gallery::MapOutcome::Kind::Written: {
                    std::string line = "{\"file\": " + JsonString(outcome.file) + ", \"written\": [";
                    for (std::size_t i = 0; i < outcome.written.size(); ++i) {
                        if (i != 0) line += ", ";
                        line += JsonString(outcome.written[i]);
                    }
                    print(line + "]}");
                    break;
                }
                case gallery::MapOutcome::Kind::Unchanged:
                    print("{\"file\": " + JsonString(outcome.file) + ", \"unchanged\": true}");
                    break;
                case gallery::MapOutcome::Kind::Failed:
                    print(ErrorReport(outcome.file, outcome.error));
                    status = 1;
                    break;
            }
        },
        &error);
    if (!written) {
        std::fprintf(stderr, "maplens-scan: %s\n", error.c_str());
        return 1;
    }
    return status;
}

}  // namespace maplens::cli
