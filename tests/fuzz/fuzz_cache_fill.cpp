// libFuzzer target over filling a cache entry from a package of any content: scan, stage, then
// move into place or discard, into a scratch folder. Writes may fail part way, as on a full disk
// (the writer's test seam): whatever happens, the entry is afterwards whole or absent, and
// nothing staged is left behind.
//
// Input: byte 0 says how writes fail (bits 0-1: none, the n-th file's write stops after some
// bytes, its flush fails; bits 2-4: which file, counted from 0), the rest is a package
// description (package_description.h), as fuzz_package_scan takes it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cache/atomic_file.h"
#include "cache/cache_entry.h"
#include "cache/cache_names.h"
#include "cache/offscreen_display.h"
#include "cache/screenshot_pipeline.h"
#include "cache/texture_service.h"
#include "package/package_scan.h"
#include "package_description.h"

namespace {

// Two screenshots of 4 bytes a pixel and room around them, as fuzz_package_scan.
constexpr std::size_t kLongestPackage = std::size_t{3} << 19;

const QString kMap = QStringLiteral("DM-Fill");

struct Fixture {
    QTemporaryDir dir;
    maplens::CacheFolder cache{dir.path() + QStringLiteral("/cache")};
    maplens::TextureService service{cache};
    maplens::OffscreenDisplay display;
    maplens::PackageScan scan;
    std::vector<std::uint8_t> package = std::vector<std::uint8_t>(kLongestPackage);
};

Fixture* fixture = nullptr;

// The write fault of this run: which file (in the order written) and how.
std::atomic<int> faultKind{0};
std::atomic<int> faultFile{0};
std::atomic<int> filesWritten{0};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    fixture = new Fixture;
    if (!fixture->dir.isValid() || !QDir().mkpath(fixture->cache.path()) ||
        !fixture->service.InitDirect3D()) {
        std::abort();
    }
    static maplens::ScopedWriteFault fault([](const QString&) {
        maplens::WriteFault how;
        if (filesWritten++ != faultFile) return how;
        if (faultKind == 1) how.bytesAccepted = 100;
        if (faultKind == 2) how.flushFails = true;
        return how;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    faultKind = data[0] & 3;
    faultFile = (data[0] >> 2) & 7;
    filesWritten = 0;

    const QString packagePath = fixture->dir.filePath(kMap + QStringLiteral(".ut2"));
    const std::size_t length =
        maplens::fuzz::DecodePackage({data + 1, size - 1}, fixture->package.data(), kLongestPackage);
    QFile file(packagePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(fixture->package.data()),
                   static_cast<qint64>(length)) != static_cast<qint64>(length)) {
        std::abort();
    }
    file.close();

    QDir cache(fixture->cache.path());
    for (const QString& name : cache.entryList(QDir::Files)) cache.remove(name);
    maplens::CacheEntryWriter entry(fixture->cache, kMap, maplens::Durability::Transient);
    entry.RemoveEarlierFill();
    maplens::CacheEntryResult result = maplens::StageCacheEntry(
        packagePath, entry, fixture->scan, fixture->service, fixture->display);
    bool whole = result.read && result.failed.isEmpty();
    if (whole) {
        whole = entry.Commit(&result.failed);
    } else {
        entry.Discard();
    }

    // Whole: the summary file and the screenshots staged, nothing else. Otherwise: nothing.
    QStringList left = cache.entryList(QDir::Files);
    left.sort();
    if (!whole) {
        if (!left.isEmpty()) __builtin_trap();
        return 0;
    }
    QStringList expected = result.written;
    expected.sort();
    if (left != expected || !left.contains(maplens::SummaryFileName(kMap))) __builtin_trap();
    for (const QString& name : left) {
        if (name != maplens::SummaryFileName(kMap) && QFileInfo(cache.filePath(name)).size() == 0)
            __builtin_trap();  // a screenshot file holds its picture
    }
    return 0;
}
