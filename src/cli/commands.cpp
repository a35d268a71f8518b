#include "cli/commands.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "cache/atomic_file.h"
#include "cache/export.h"
#include "cache/png_writer.h"
#include "cli/scan_report.h"
#include "pack/pack_install.h"
#include "package/package_scan.h"
#include "platform/files.h"

namespace maplens::cli {
namespace {

constexpr unsigned kMaxInfoThreads = 8;

// The map name of a package: its file name less the four characters of ".ut2", and of ".uz2"
// before them for a redirect's compressed package.
std::string MapName(const std::filesystem::path& package) {
    const std::u8string name = package.filename().u8string();
    PackKind kind;
    const std::size_t extensions = PackKindOf(package, &kind) && kind == PackKind::Uz2 ? 8 : 4;
    const std::size_t keep = name.size() > extensions ? name.size() - extensions : name.size();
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
    // The packages are scanned on every core, each worker taking the next one; this thread
    // prints their lines in the order given as soon as each is there.
    struct Report {
        std::string line;
        bool failed = false;
        bool done = false;
    };
    std::vector<Report> reports(files.size());
    std::mutex mutex;
    std::condition_variable scanned;
    std::size_t next = 0;
    const auto work = [&] {
        PackageScan scan;  // one for every package of this worker
        if (files.size() > 1) scan.data.ReadUpTo(PackageData::kBatchReadUpTo);
        for (;;) {
            std::size_t index;
            {
                const std::lock_guard lock(mutex);
                if (next == files.size()) return;
                index = next++;
            }
            const std::string& file = files[index];
            ScanPackageFile(std::filesystem::path(file), scan);
            Report report;
            report.failed = !scan.error.empty();
            report.line = report.failed ? ErrorReport(file, scan.error) : ScanReport(file, scan);
            report.done = true;
            {
                const std::lock_guard lock(mutex);
                reports[index] = std::move(report);
            }
            scanned.notify_all();
        }
    };
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(
        std::clamp(std::thread::hardware_concurrency(), 1u, kMaxInfoThreads), files.size()));
    std::vector<std::thread> workers;
    // One package is scanned here, without a thread of its own.
    if (threads <= 1) work();
    for (unsigned t = 0; threads > 1 && t < threads; ++t) workers.emplace_back(work);

    int status = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        Report report;
        {
            std::unique_lock lock(mutex);
            scanned.wait(lock, [&] { return reports[i].done; });
            report = std::move(reports[i]);
        }
        print(report.line);
        if (report.failed) status = 1;
    }
    for (std::thread& worker : workers) worker.join();
    return status;
}

int Export(const std::filesystem::path& outDir, const std::vector<std::string>& files,
           const PrintLine& print) {
    if (!MakeFolder(outDir)) return 1;
    int status = 0;
    PackageScan scan;
    for (const std::string& file : files) {
        ScanPackageFile(std::filesystem::path(file), scan);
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
    ScanPackageFile(std::filesystem::path(input), scan);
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
