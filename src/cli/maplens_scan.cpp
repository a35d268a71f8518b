// maplens-scan: the package scanner for scripts and server admins.
#include <QString>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cache/atomic_file.h"
#include "cache/export.h"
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
    "  maplens-scan export --out DIR FILE...\n"
    "      Writes into DIR, for each package, MAP_N.png for each screenshot N (0, 1, ...; the\n"
    "      512x256 top level, decoded) and MAP.json with the object that info prints; MAP is\n"
    "      the package's file name less its extension, as in the program's cache. Prints\n"
    "      {\"file\": ..., \"written\": [...]} per package, or {\"file\": ..., \"error\": ...}.\n"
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

// The map name of a package: its file name less the four characters of ".ut2".
std::string MapName(const std::filesystem::path& package) {
    const std::u8string name = package.filename().u8string();
    const std::size_t keep = name.size() > 4 ? name.size() - 4 : name.size();
    return std::string(reinterpret_cast<const char*>(name.data()), keep);
}

int Export(const std::filesystem::path& outDir, const std::vector<std::string>& files) {
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (!std::filesystem::is_directory(outDir, ec)) {
        std::fprintf(stderr, "maplens-scan: cannot create the folder %s\n",
                     outDir.string().c_str());
        return 1;
    }
    int status = 0;
    maplens::PackageScan scan;
    for (const std::string& file : files) {
        maplens::ScanPackage(std::filesystem::path(file), scan);
        if (!scan.error.empty()) {
            PrintLine(maplens::cli::ErrorReport(file, scan.error));
            status = 1;
            continue;
        }
        const std::string map = MapName(std::filesystem::path(file));
        const std::string summary = maplens::cli::ScanReport(file, scan) + "\n";
        const std::string jsonName = map + ".json";
        const auto jsonPath =
            outDir / std::filesystem::path(std::u8string(jsonName.begin(), jsonName.end()));
        if (!maplens::WriteFileAtomically(
                QString::fromStdU16String(jsonPath.u16string()),
                {reinterpret_cast<const std::uint8_t*>(summary.data()), summary.size()})) {
            PrintLine(maplens::cli::ErrorReport(file, jsonName + ": cannot be written"));
            status = 1;
            continue;
        }
        std::string error;
        if (!maplens::ExportScreenshotPngs(scan, outDir, map, &error)) {
            PrintLine(maplens::cli::ErrorReport(file, error));
            status = 1;
            continue;
        }
        std::string written = "{\"file\": " + maplens::cli::JsonString(file) + ", \"written\": [";
        for (std::size_t i = 0; i < scan.offsets.size(); ++i) {
            written += maplens::cli::JsonString(map + "_" + std::to_string(i) + ".png") + ", ";
        }
        written += maplens::cli::JsonString(jsonName) + "]}";
        PrintLine(written);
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
    if (command == "export" && args.size() >= 3 && args[0] == "--out") {
        const std::filesystem::path outDir(args[1]);
        return Export(outDir, std::vector<std::string>(args.begin() + 2, args.end()));
    }
    return Usage(stderr, 2);
}
