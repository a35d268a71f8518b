// maplens-scan gallery: the page of a collection of maps, with one report line per map.
#include <cstdio>

#include "cli/commands.h"
#include "cli/scan_report.h"
#include "gallery/gallery_builder.h"

namespace maplens::cli {

int Gallery(const std::filesystem::path& outDir, const std::filesystem::path& gameFolder,
            const std::vector<std::string>& files, const PrintLine& print) {
    gallery::GalleryOptions options;
    options.outDir = outDir;
    options.gameFolder = gameFolder;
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
