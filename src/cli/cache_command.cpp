// maplens-scan cache: the cache entries of many packages at the speed of the disk. Threads over
// the packages stage the entries' files without a flush; this thread moves them into place in
// batches, with one flush of the staged files and one of the folder's names per batch instead of
// one per file, and prints the reports in the order the packages were given.
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QString>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "cache/cache_entry.h"
#include "cache/cache_names.h"
#include "cache/offscreen_display.h"
#include "cache/screenshot_pipeline.h"
#include "cache/texture_service.h"
#include "cli/commands.h"
#include "cli/scan_report.h"
#include "package/package_scan.h"
#include "platform/files.h"
#include "platform/folder_watch.h"

namespace maplens::cli {
namespace {

constexpr unsigned kMaxThreads = 8;
// A batch grows while its first entry waits, up to this many entries or this long: few flushes,
// and a report at least this often. Not more: the last batch, which begins before the workers
// end, is what the run waits for after them.
constexpr std::size_t kBatchEntries = 128;
constexpr auto kBatchWait = std::chrono::milliseconds(250);
// Each entry staged holds its lock's file open until its commit, so the workers stage at most
// this many entries ahead of the commits, fewer where the user may open fewer files than the
// common limit of 1024; the run keeps room for the other files it opens (each worker's package,
// staged file and listing, the folder's watch, the standard streams).
constexpr int kStagedAhead = 512;
constexpr int kOpenFiles = 1024;
constexpr int kOtherOpenFiles = 64;

// The cache folder's files as the run found them, sorted by their case-folded names: the files of
// one entry, which all begin with the map name in any case, stand together.
class FolderIndex {
  public:
    explicit FolderIndex(const QStringList& names) {
        folded_.reserve(static_cast<std::size_t>(names.size()));
        for (const QString& name : names) folded_.emplace_back(name.toCaseFolded(), name);
        std::sort(folded_.begin(), folded_.end());
    }

    // The names that begin with `prefix`, ignoring case.
    QStringList StartingWith(const QString& prefix) const {
        const QString key = prefix.toCaseFolded();
        QStringList names;
        auto it = std::lower_bound(folded_.begin(), folded_.end(), std::pair(key, QString()));
        for (; it != folded_.end() && it->first.startsWith(key); ++it) names.append(it->second);
        return names;
    }

  private:
    std::vector<std::pair<QString, QString>> folded_;
};

// What the run does with one package given.
enum class Step {
    Report,        // known at the start: not a package name, or an entry that is whole
    Fill,          // staged by a worker, then moved into place in a batch
    AfterEarlier,  // its map name came before in this run: decided once that one is in place
};

struct Job {
    std::string file;  // as given
    QString path;
    QString map;
    QStringList entryFiles;  // the entry's files as the run found them
    Step step = Step::Report;
    std::string line;  // the report
    bool failed = false;

    // A worker's part; `staged` is guarded by the run's mutex. The entry's lock is held from
    // before its earlier files are removed until it is in place or discarded; `cached` when
    // another process placed the entry while this one waited for the lock.
    std::unique_ptr<EntryFillLock> lock;
    bool cached = false;
    std::unique_ptr<CacheEntryWriter> entry;
    CacheEntryResult result;
    bool staged = false;
};

// How a worker that took an entry's lock looks for the entry another program's fill may have
// placed meanwhile, from what the folder's watch saw appear since the run listed it.
enum class Look {
    // No summary file of the map's name, in any spelling, appeared: the entry cannot be in place
    // (a fill places its summary file last, and the run's plan found none in place).
    None,
    // Only files spelled as the run spells its maps appeared: the entry is looked for by its map's
    // own spelling, without a listing.
    AsSpelled,
    // Unknown (not watched, names lost) or another spelling seen: the folder is listed.
    Listing,
};

// Whether an entry of one of the run's maps can have appeared since the run listed the folder,
// and in which spelling: placed meanwhile by another program's fill, perhaps of a map whose name
// differs in letter case only. While every file that appears is spelled as the run spells its map
// (or belongs to no map of the run), a worker that waited for an entry's lock looks for the entry
// another fill placed by its own spelling alone, or not at all when no summary file of its map
// appeared; from the first file of another spelling on, or where the folder is not watched, it
// lists the folder.
class SpellingWatch {
  public:
    // Watches from before the run lists the folder.
    explicit SpellingWatch(const QString& folder) : watch_(folder) {}

    // The run's maps, and how many entries its workers fill: each fill looks once (LookFor) or
    // not at all (Skip), and after the last one the watch stops, long enough before the run's
    // end that its end costs no wait there.
    void SetMaps(const std::vector<Job>& jobs) {
        for (const Job& job : jobs) {
            if (job.step != Step::Report) maps_.insert(job.map.toCaseFolded(), job.map);
            if (job.step == Step::Fill) ++looksLeft_;
        }
    }

    Look LookFor(const QString& map) {
        const std::lock_guard lock(mutex_);
        const Look look = Answer(map);
        CountLook();
        return look;
    }

    void Skip() {
        const std::lock_guard lock(mutex_);
        CountLook();
    }

  private:
    void CountLook() {
        if (looksLeft_ > 0 && --looksLeft_ == 0) watch_.Stop();
    }

    Look Answer(const QString& map) {
        if (!trusted_) return Look::Listing;
        const std::optional<QStringList> appeared = watch_.Appeared();
        trusted_ = appeared && std::none_of(appeared->begin(), appeared->end(),
                                            [this](const QString& name) { return Other(name); });
        if (!trusted_) return Look::Listing;
        for (const QString& name : *appeared) {
            if (name.endsWith(summarySuffix_, Qt::CaseInsensitive)) {
                summaries_.insert(name.toCaseFolded());
            }
        }
        return summaries_.contains(SummaryFileName(map).toCaseFolded()) ? Look::AsSpelled
                                                                        : Look::None;
    }

    // True when `name` is a map name of the run, spelled otherwise, and what follows it in an
    // entry's files ("_0.dds", ".inf", ...).
    bool Other(const QString& name) const {
        for (qsizetype i = 1; i < name.size(); ++i) {
            if (name[i] != u'_' && name[i] != u'.') continue;
            const auto map = maps_.constFind(name.left(i).toCaseFolded());
            if (map != maps_.constEnd() && *map != name.left(i)) return true;
        }
        return false;
    }

    std::mutex mutex_;
    platform::FolderWatch watch_;
    const QString summarySuffix_ = SummaryFileName(QString());
    QSet<QString> summaries_;       // the summary files that appeared, case-folded
    QHash<QString, QString> maps_;  // by case-folded name
    bool trusted_ = true;
    std::size_t looksLeft_ = 0;
};

// One thread's tools for filling entries: each has its own codec memory, preview and package
// buffer.
struct Filler {
    // `spellings`, where given, spares the folder's listing for each entry.
    Filler(const CacheFolder& folder, bool manyPackages, SpellingWatch* spellings = nullptr)
        : textures(folder), spellings(spellings) {
        textures.InitDirect3D();
        if (manyPackages) {
            scan.data.ReadUpTo(PackageData::kBatchReadUpTo);
            textures.SetEncoderThreads(1);
        }
    }

    // Stages `job`'s entry, without a flush; a fill that failed is removed again.
    void Stage(Job& job, const QStringList& earlierFiles) {
        job.lock = std::make_unique<EntryFillLock>(textures.Folder(), job.map);
        if (job.lock->Refused()) {
            // Another holds the entry beyond the wait, or the lock file is not the user's own:
            // the entry's files stay as they are, and the map is reported as an error.
            job.result.error = job.lock->Problem();
            if (spellings != nullptr) spellings->Skip();
            return;
        }
        job.entry =
            std::make_unique<CacheEntryWriter>(textures.Folder(), job.map, Durability::Batched);
        const Look look = spellings != nullptr ? spellings->LookFor(job.map) : Look::Listing;
        if (look != Look::None &&
            EntryInPlace(textures.Folder(), job.map, job.path, look == Look::AsSpelled)) {
            job.cached = true;
            job.result.read = true;
            return;
        }
        job.entry->RemoveEarlierFill(earlierFiles);
        job.result = StageCacheEntry(job.path, *job.entry, scan, textures, display,
                                     RawScreenshots::InMemory);
        if (!job.result.read || !job.result.failed.isEmpty()) job.entry->Discard();
    }

    TextureService textures;
    SpellingWatch* spellings;
    OffscreenDisplay display;
    PackageScan scan;
};

std::string CachedReport(const std::string& file) {
    return "{\"file\": " + JsonString(file) + ", \"cached\": true}";
}

std::string WrittenReport(const std::string& file, const QStringList& names) {
    std::string line = "{\"file\": " + JsonString(file) + ", \"written\": [";
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i != 0) line += ", ";
        line += JsonString(names[i].toStdString());
    }
    return line + "]}";
}

// The report of a staged entry after its commit; `failed` names the files that could not be
// flushed or moved into place.
void Conclude(Job& job, const QStringList& failed) {
    if (job.cached) {
        job.line = CachedReport(job.file);
    } else if (!job.result.read) {
        job.line = ErrorReport(job.file, job.result.error.toStdString());
        job.failed = true;
    } else if (!job.result.failed.isEmpty() || !failed.isEmpty()) {
        const QStringList names = job.result.failed.isEmpty() ? failed : job.result.failed;
        job.line = ErrorReport(
            job.file, "cannot be written: " + names.join(QStringLiteral(", ")).toStdString());
        job.failed = true;
    } else {
        job.line = WrittenReport(job.file, job.result.written);
    }
    job.entry.reset();
    job.lock.reset();
}

bool Stageable(const Job& job) {
    return !job.cached && job.result.read && job.result.failed.isEmpty();
}

// Decides at the start what the run does with each package.
void Plan(std::vector<Job>& jobs, const CacheFolder& folder) {
    QStringList links;
    const FolderIndex index(platform::RegularFileNames(folder.path(), &links));
    QHash<QString, Step> seen;  // case-folded map names and what their first package does
    for (Job& job : jobs) {
        // A name shorter than the extension, or the extension alone, names no map.
        job.map = MapName(QFileInfo(job.path).fileName());
        if (job.map.isEmpty()) {
            job.line = ErrorReport(job.file, "not a package file name");
            job.failed = true;
            continue;
        }
        // No file of the entry is read or written through a link: links where its files would
        // be go first.
        if (!links.isEmpty())
            CacheEntryWriter(folder, job.map, Durability::Transient).RemoveLinks(links);
        const QString key = job.map.toCaseFolded();
        if (const auto first = seen.constFind(key); first != seen.constEnd()) {
            job.step = *first == Step::Report ? Step::Report : Step::AfterEarlier;
            if (job.step == Step::Report) job.line = CachedReport(job.file);
            continue;
        }

        // A map with a summary file or a screenshot of its set is never scanned again, unless
        // its files are what a cut-short fill left.
        const QString summary = SummaryFileName(job.map);
        const QString stagedSummary = StagedFileName(summary);
        const QString setPattern = ScreenshotSetPattern(job.map);
        bool counted = false, unfinished = false, older = false;
        for (const QString& name : index.StartingWith(job.map)) {
            const EntryFileKind kind = ClassifyEntryFile(job.map, name);
            const bool inSet = MatchesPattern(setPattern, name);
            if (kind == EntryFileKind::None && !inSet) continue;
            job.entryFiles.append(name);
            counted = counted || kind == EntryFileKind::Summary || inSet;
            unfinished = unfinished || name.compare(stagedSummary, Qt::CaseInsensitive) == 0;
            // Filled from an older package: one still being downloaded, or replaced since.
            if (kind == EntryFileKind::Summary) {
                older =
                    older || EntryOlderThanPackage(QDir(folder.path()).filePath(name), job.path);
            }
        }
        if (counted && !unfinished && !older) {
            // Whole: what an earlier fill or the display left beside it goes.
            CacheEntryWriter(folder, job.map, Durability::Transient)
                .RemoveLeftovers(job.entryFiles);
            job.line = CachedReport(job.file);
        } else {
            job.step = Step::Fill;
        }
        seen.insert(key, job.step);
    }
}

// A package whose map name came before in the run: cached when that one's entry is now there,
// else filled here, alone.
void FillAfterEarlier(Job& job, const CacheFolder& folder, std::unique_ptr<Filler>& filler) {
    const bool counted = !folder.FindExisting(SummaryFileName(job.map)).isEmpty() ||
                         !folder.List(ScreenshotSetPattern(job.map)).isEmpty();
    if (counted && !EntryUnfinished(folder, job.map)) {
        job.line = CachedReport(job.file);
        return;
    }
    if (!filler) filler = std::make_unique<Filler>(folder, false);
    filler->Stage(job, platform::RegularFileNames(folder.path()));
    QStringList failed;
    if (Stageable(job)) failed = CommitEntries({job.entry.get()}).front();
    Conclude(job, failed);
}

}  // namespace

int Cache(const std::filesystem::path& cacheDir, const std::vector<std::string>& files,
          const PrintLine& print) {
    std::error_code ec;
    std::filesystem::create_directories(cacheDir, ec);
    if (!std::filesystem::is_directory(cacheDir, ec)) {
        std::fprintf(stderr, "maplens-scan: cannot create the folder %s\n",
                     cacheDir.string().c_str());
        return 1;
    }
    const CacheFolder folder(platform::FromFileSystemPath(cacheDir));

    std::vector<Job> jobs(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        jobs[i].file = files[i];
        jobs[i].path = platform::FromFileSystemPath(std::filesystem::path(files[i]));
    }
    const std::size_t held = static_cast<std::size_t>(
        std::clamp(platform::ReserveOpenFiles(kOpenFiles) - kOtherOpenFiles, 2, kStagedAhead));
    const std::size_t batchEntries = std::min(kBatchEntries, held / 2);
    SpellingWatch spellings(folder.path());
    Plan(jobs, folder);
    spellings.SetMaps(jobs);
    std::vector<std::size_t> fills;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].step == Step::Fill) fills.push_back(i);
    }

    // The workers stage the entries in the order given, each taking the next one while fewer
    // than `held` are staged and not yet committed.
    std::mutex mutex;
    std::condition_variable staged, room;
    std::size_t nextFill = 0, concluded = 0;
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
        std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads), fills.size()));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            Filler filler(folder, fills.size() > 1, &spellings);
            for (;;) {
                std::size_t index;
                {
                    std::unique_lock lock(mutex);
                    room.wait(lock, [&] {
                        return nextFill == fills.size() || nextFill - concluded < held;
                    });
                    if (nextFill == fills.size()) return;
                    index = fills[nextFill++];
                }
                Job& job = jobs[index];
                filler.Stage(job, job.entryFiles);
                {
                    const std::lock_guard lock(mutex);
                    job.staged = true;
                }
                staged.notify_all();
            }
        });
    }

    // This thread moves the staged entries into place in batches and reports in order.
    int status = 0;
    std::unique_ptr<Filler> ownFiller;
    std::size_t i = 0;
    while (i < jobs.size()) {
        if (jobs[i].step == Step::AfterEarlier) {
            FillAfterEarlier(jobs[i], folder, ownFiller);
        }
        std::size_t end = i + 1;
        if (jobs[i].step == Step::Fill) {
            std::unique_lock lock(mutex);
            staged.wait(lock, [&] { return jobs[i].staged; });
            std::size_t entries = 0;
            const auto extend = [&] {
                for (; end < jobs.size() && jobs[end].step != Step::AfterEarlier; ++end) {
                    if (jobs[end].step == Step::Fill && !jobs[end].staged) break;
                    if (jobs[end].step == Step::Fill) ++entries;
                }
            };
            extend();
            const auto deadline = std::chrono::steady_clock::now() + kBatchWait;
            while (end < jobs.size() && jobs[end].step == Step::Fill && entries < batchEntries &&
                   staged.wait_until(lock, deadline, [&] { return jobs[end].staged; })) {
                extend();
            }
        }

        std::vector<CacheEntryWriter*> batch;
        for (std::size_t k = i; k < end; ++k) {
            if (jobs[k].step == Step::Fill && Stageable(jobs[k])) {
                batch.push_back(jobs[k].entry.get());
            }
        }
        const std::vector<QStringList> failed = CommitEntries(batch);
        for (std::size_t k = i, b = 0; k < end; ++k) {
            Job& job = jobs[k];
            if (job.step == Step::Fill) {
                Conclude(job, Stageable(job) ? failed[b++] : QStringList());
            }
            print(job.line);
            if (job.failed) status = 1;
        }
        const std::size_t fillsDone = static_cast<std::size_t>(
            std::count_if(jobs.begin() + static_cast<std::ptrdiff_t>(i),
                          jobs.begin() + static_cast<std::ptrdiff_t>(end),
                          [](const Job& job) { return job.step == Step::Fill; }));
        if (fillsDone != 0) {
            {
                const std::lock_guard lock(mutex);
                concluded += fillsDone;
            }
            room.notify_all();
        }
        i = end;
    }
    for (std::thread& worker : workers) worker.join();
    return status;
}

}  // namespace maplens::cli
