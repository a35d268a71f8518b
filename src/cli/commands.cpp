#include "cli/commands.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdio>

#include "cache/atomic_file.h"
#include "cache/export.h"
#include "cache/png_writer.h"
#include "cli/scan_report.h"
#include "package/package_scan.h"
#include "platform/files.h"

namespace maplens::cli {
namespace {

// The map name of a package: its file name less the four characters of ".ut2".
std::string MapName(const std::filesystem::path& package) {
    const std::u8string name = package.filename().u8string();
    const std::size_t keep = name.size() > 4 ? name.size() - 4 : name.size();
    return std::string(reinterpret_cast<const char*>(name.data()), keep);
}

bool MakeFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (std::filesystem::is_directory(folder, ec)) return true;
    std::fprintf(stderr, "maplens-scan: cannot create the folder %s\n", folder.string().c_str());
    return false;
}

std::string WrittenReport(const std::string& file, const std::vector<std::string>& names) {
    std::string line = "{\"file\": " + JsonString(file) + ", \"written\": [";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) line += ", ";
        line += JsonString(names[i]);
    }
    return line + "]}";
}

}  // namespace

int Info(const std::vector<std::string>& files, const PrintLine& print) {
    int status = 0;
    PackageScan scan;  // one buffer for every package
    for (const std::string& file : files) {
        ScanPackage(std::filesystem::path(file), scan);
        if (!scan.error.empty()) {
            print(ErrorReport(file, scan.error));
            status = 1;
        } else {
            print(ScanReport(file, scan));
        }
    }
    return status;
}

int Export(const std::filesystem::path& outDir, const std::vector<std::string>& files,
           const PrintLine& print) {
    if (!MakeFolder(outDir)) return 1;
    int status = 0;
    PackageScan scan;
    for (const std::string& file : files) {
        ScanPackage(std::filesystem::path(file), scan);
        if (!scan.error.empty()) {
            print(ErrorReport(file, scan.error));
            status = 1;
            continue;
        }
        const std::string map = MapName(std::filesystem::path(file));
        const std::string summary = ScanReport(file, scan) + "\n";
        const std::string jsonName = map + ".json";
        const auto jsonPath =
            outDir / std::filesystem::path(std::u8string(jsonName.begin(), jsonName.end()));
        if (!WriteFileAtomically(
                platform::FromFileSystemPath(jsonPath),
                {reinterpret_cast<const std::uint8_t*>(summary.data()), summary.size()})) {
            print(ErrorReport(file, jsonName + ": cannot be written"));
            status = 1;
            continue;
        }
        std::string error;
        if (!ExportScreenshotPngs(scan, outDir, map, &error)) {
            print(ErrorReport(file, error));
            status = 1;
            continue;
        }
        std::vector<std::string> written;
        for (std::size_t i = 0; i < scan.offsets.size(); ++i) {
            written.push_back(map + "_" + std::to_string(i) + ".png");
        }
        written.push_back(jsonName);
        print(WrittenReport(file, written));
    }
    return status;
}

int Thumbnail(int size, const std::string& input, const std::string& output,
              const PrintLine& error) {
    PackageScan scan;
    ScanPackage(std::filesystem::path(input), scan);
    if (!scan.error.empty()) {
        error("maplens-scan: " + input + ": " + scan.error);
        return 1;
    }
    if (scan.offsets.empty()) {
        error("maplens-scan: " + input + ": the package holds no screenshot");
        return 1;
    }
    const QImage thumbnail = ScreenshotThumbnail(scan, size);
    if (thumbnail.isNull()) {
        error("maplens-scan: " + input + ": the first screenshot's data are cut short");
        return 1;
    }
    // Each row filtered by its left neighbour and deflated at the fastest level: a thumbnail is
    // written once and read at once, and more effort costs more than the rest of making it.
    const QByteArray png =
        EncodeRgbPng(thumbnail.constBits(), thumbnail.width(), thumbnail.height(),
                     static_cast<std::size_t>(thumbnail.bytesPerLine()), 1);
    if (png.isEmpty()) {
        error("maplens-scan: " + output + ": cannot be written");
        return 1;
    }
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(png.constData()),
        static_cast<std::size_t>(png.size()));
    // A thumbnail service makes the output file first and reads the thumbnail through its own
    // handle of it: an empty file is filled in place, where a new file renamed over it would go
    // unseen. Any other output is replaced whole.
    const QString path = platform::FromFileSystemPath(std::filesystem::path(output));
    const QFileInfo existing(path);
    const bool written = existing.isFile() && existing.size() == 0
                             ? FillEmptyFile(path, bytes)
                             : WriteFileAtomically(path, bytes);
    if (!written) {
        error("maplens-scan: " + output + ": cannot be written");
        return 1;
    }
    return 0;
}

}  // namespace maplens::cli
