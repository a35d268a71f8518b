// maplens-scan: the package scanner for scripts and server admins.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/scan_report.h"
#include "package/package_scan.h"

namespace {

constexpr std::string_view kUsage =
    "Usage:\n"
    "  maplens-scan info FILE...\n"
    "      Prints one JSON object per line and file: the map's title, author and game type\n"
    "      (as UTF-8), the kind of its screenshots (textureFormat: 0 none, 1 DXT1, 3 16-byte\n"
    "      blocks, 4 four bytes per pixel) and the offsets of their pixel data:\n"
    "      {\"file\": ..., \"title\": ..., \"author\": ..., \"gameType\": ...,\n"
    "       \"textureFormat\": N, \"textureOffsets\": [...]}\n"
    "      A file that cannot be read gives {\"file\": ..., \"error\": ...} on its line.\n"
    "  maplens-scan --help\n"
    "      Shows this text.\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when any file failed, 2 for a usage error.\n";

void PrintLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

int Usage(std::FILE* to, int status) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), to);
    return status;
}

int Info(const std::vector<std::string>& files) {
    int status = 0;
    maplens::PackageScan scan;  // one buffer for every package
    for (const std::string& file : files) {
        maplens::ScanPackage(std::filesystem::path(file), scan);
        if (!scan.error.empty()) {
            PrintLine(maplens::cli::ErrorReport(file, scan.error));
            status = 1;
        } else {
            PrintLine(maplens::cli::ScanReport(file, scan));
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage(stderr, 2);
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") return Usage(stdout, 0);
    if (command == "info" && !args.empty()) return Info(args);
    return Usage(stderr, 2);
}
