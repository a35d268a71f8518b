#include "redirect/redirect_run.h"

#include <QByteArray>
#include <QDir>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <map>
#include <set>
#include <system_error>

#include "cache/atomic_file.h"
#include "package/game_packages.h"
#include "package/uz2_format.h"
#include "platform/entry_lock.h"
#include "platform/files.h"
#include "platform/mapped_file.h"
#include "redirect/redirect_folder.h"
#include "redirect/redirect_packages.h"

namespace maplens::redirect {
namespace {

namespace fs = std::filesystem;

// A list of package names is a few hundred kilobytes at most.
constexpr qint64 kMaxListBytes = qint64{16} << 20;

std::string PathText(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// The path as the manifest keys it: absolute, its folder as the system finds it.
std::string SourcePathKey(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    const fs::path folder = fs::weakly_canonical(absolute.parent_path(), ec);
    return SourceKey(PathText(ec ? absolute : folder / absolute.filename()));
}

fs::path Canonical(const fs::path& path) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? path.lexically_normal() : canonical;
}

// Why `outDir` may not hold the redirect: it is one of the game's own folders, whose packages a
// run would sit among. Empty when it may.
std::string OutDirProblem(const fs::path& outDir, const fs::path& systemFolder,
                          const GameFolder& game) {
    const fs::path out = Canonical(outDir);
    std::vector<fs::path> folders = game.SearchFolders();
    folders.push_back(systemFolder);
    folders.push_back(Canonical(systemFolder).parent_path());
    for (const fs::path& folder : folders) {
        if (Canonical(folder) == out)
            return PathText(outDir) +
                   ": a folder of the game itself; the redirect needs a "
                   "folder of its own";
    }
    return {};
}

// The packages every player has, as --exclude-from names them.
bool ReadExclusions(const fs::path& from, std::set<std::string>* excluded, std::string* error) {
    std::error_code ec;
    if (fs::is_directory(from, ec)) {
        *excluded = InstalledPackages(from);
        return true;
    }
    QByteArray text;
    if (!platform::ReadRegularFile(platform::FromFileSystemPath(from), kMaxListBytes + 1, &text) ||
        text.size() > kMaxListBytes) {
        *error = PathText(from) + ": neither a folder nor a list of package names that can be read";
        return false;
    }
    *excluded =
        ReadPackageList(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    return true;
}

struct SourceStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
};

bool Stamp(const fs::path& file, SourceStamp* stamp) {
    std::error_code sizeError, timeError;
    stamp->size = fs::file_size(file, sizeError);
    const auto time = fs::last_write_time(file, timeError);
    stamp->modified = static_cast<std::int64_t>(time.time_since_epoch().count());
    return !sizeError && !timeError;
}

// The size of the regular file `path` (not a link); none when there is none.
std::optional<std::uint64_t> RegularFileSize(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(status)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The `.uz2` bytes of the package `file`; empty with `error` set when it cannot be read.
std::vector<std::uint8_t> CompressPackage(const fs::path& file, std::uint64_t size,
                                          unsigned threads, std::string* error) {
    if (size == 0) return Uz2Compress({}, error, threads);
    if (size > kUz2MaxPackageBytes) {
        *error = "larger than any package of the game";
        return {};
    }
    platform::MappedFile mapped;
    if (!mapped.Open(file, error)) return {};
    std::vector<std::uint8_t> compressed =
        Uz2Compress({mapped.data(), mapped.size()}, error, threads);
    if (!mapped.Intact() || mapped.size() != size) {
        *error = "the package changed while it was read";
        return {};
    }
    return compressed;
}

}  // namespace

bool WriteRedirect(const RedirectOptions& options,
                   const std::function<void(const PackageOutcome&)>& report,
                   RedirectSummary* summary, std::string* error) {
    RedirectSummary counts;
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        if (summary != nullptr) *summary = counts;
        return false;
    };
    std::error_code ec;
    if (!fs::is_directory(options.systemFolder, ec))
        return fail(PathText(options.systemFolder) + ": no game's System folder");
    GameFolder game(options.systemFolder);
    if (const std::string problem = OutDirProblem(options.outDir, options.systemFolder, game);
        !problem.empty()) {
        return fail(problem + "; nothing was written");
    }
    std::set<std::string> excluded;
    std::string why;
    if (options.excludeFrom && !ReadExclusions(*options.excludeFrom, &excluded, &why))
        return fail(why + "; nothing was written");

    const QString folder = platform::FromFileSystemPath(options.outDir);
    auto named = [&](const std::string& name) {
        return options.outDir / fs::path(std::u8string(name.begin(), name.end()));
    };
    auto qnamed = [&](const std::string& name) {
        return QDir(folder).filePath(QString::fromStdString(name));
    };
    // The lock lives in the folder: the folder is made first, and nothing else before the turn.
    if (!QDir().mkpath(folder)) return fail("cannot create the folder " + PathText(options.outDir));
    const platform::EntryLock turn(QDir(folder).filePath(QLatin1String(kLockName)),
                                   QLatin1String(kLockName), options.turnWait);
    if (!turn.Held()) {
        return fail(PathText(named(kLockName)) +
                    ": the redirect's lock cannot be held (another run keeps it, or the lock file "
                    "cannot be made or is not the user's); nothing was written");
    }

    const Manifest previous = ReadManifest(folder);
    // The names this run may replace or delete: those the previous runs wrote.
    std::set<std::string> ours;
    std::map<std::string, const ManifestFile*> known;
    for (const ManifestFile& file : previous.files) {
        ours.insert(file.name);
        known[file.name] = &file;
    }
    ours.insert(previous.pending.begin(), previous.pending.end());
    // What a run killed during a write left beside our files.
    QSet<QString> targets;
    for (const std::string& name : ours) targets.insert(QString::fromStdString(name));
    targets.insert(QLatin1String(kManifestName));
    for (const QString& name : platform::RegularFileNames(folder)) {
        if (name.size() > 7 && targets.contains(name.left(name.size() - 7)) &&
            IsTemporaryOf(name, name.left(name.size() - 7))) {
            platform::RemoveFile(QDir(folder).filePath(name));
        }
    }

    const std::vector<std::string> maps = options.maps.empty() ? RotationMaps(game) : options.maps;
    const Selection selection = SelectPackages(game, maps, excluded);
    counts.maps = selection.maps;

    // Which packages are as their files were made, and which are to be compressed.
    struct Work {
        const SelectedPackage* package;
        std::string name;  // the compressed file's
        SourceStamp stamp;
        std::string source;
    };
    std::vector<Work> work;
    std::vector<PackageOutcome> outcomes;  // in the order of the packages, filled as they go
    std::vector<std::size_t> toWrite;
    std::set<std::string> needed;  // the names of the files the redirect holds after the run
    Manifest next;
    for (const SelectedPackage& package : selection.packages) {
        PackageOutcome outcome;
        outcome.package = PathText(package.file.filename());
        outcome.file = outcome.package + kCompressedSuffix;
        outcome.error = package.error;
        Work item{&package, outcome.file, {}, SourcePathKey(package.file)};
        if (!IsCompressedFileName(item.name)) {
            outcome.kind = PackageOutcome::Kind::Failed;
            outcome.error = "its name cannot be a file's name on the redirect";
        } else if (!Stamp(package.file, &item.stamp)) {
            outcome.kind = PackageOutcome::Kind::Failed;
            outcome.error = "cannot be read";
            // Its previous file stays until the package can be read again.
            if (const auto found = known.find(item.name); found != known.end()) {
                needed.insert(item.name);
                next.files.push_back(*found->second);
            }
        } else {
            needed.insert(item.name);
            const auto found = known.find(item.name);
            const std::optional<std::uint64_t> present = RegularFileSize(named(item.name));
            if (found != known.end() && found->second->source == item.source &&
                found->second->size == item.stamp.size &&
                found->second->modified == item.stamp.modified && present &&
                *present == found->second->written) {
                outcome.kind = PackageOutcome::Kind::Unchanged;
                next.files.push_back(*found->second);
            } else if (ours.count(item.name) == 0 && Exists(named(item.name))) {
                outcome.kind = PackageOutcome::Kind::Failed;
                outcome.error = PathText(named(item.name)) +
                                " is there, and no run of ours wrote it: it is left alone";
            } else {
                toWrite.push_back(outcomes.size());
            }
        }
        work.push_back(std::move(item));
        outcomes.push_back(std::move(outcome));
    }

    // The names about to be written are ours from now on, whatever happens to the run.
    if (!toWrite.empty()) {
        Manifest announced = previous;
        std::set<std::string> pending(previous.pending.begin(), previous.pending.end());
        for (std::size_t i : toWrite) pending.insert(work[i].name);
        announced.pending.assign(pending.begin(), pending.end());
        if (!WriteManifest(folder, announced))
            return fail(PathText(named(kManifestName)) +
                        ": cannot be written; nothing was written");
    }

    QStringList written;
    std::size_t writeIndex = 0;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        PackageOutcome& outcome = outcomes[i];
        if (writeIndex < toWrite.size() && toWrite[writeIndex] == i) {
            ++writeIndex;
            const Work& item = work[i];
            std::string compressError;
            const std::vector<std::uint8_t> bytes = CompressPackage(
                item.package->file, item.stamp.size, options.threads, &compressError);
            // Flushed all at once before the manifest names them.
            if (bytes.empty()) {
                outcome.kind = PackageOutcome::Kind::Failed;
                outcome.error = compressError;
            } else if (!WriteFileAtomically(qnamed(item.name), bytes, Durability::Transient,
                                            Links::Replace)) {
                outcome.kind = PackageOutcome::Kind::Failed;
                outcome.error = PathText(named(item.name)) + ": cannot be written";
            } else {
                outcome.kind = PackageOutcome::Kind::Written;
                outcome.bytes = item.stamp.size;
                outcome.compressedBytes = bytes.size();
                written.append(qnamed(item.name));
                next.files.push_back(
                    {item.name, item.source, item.stamp.size, item.stamp.modified, bytes.size()});
            }
            // The previous file of a package that failed stays, whole, and ours.
            if (outcome.kind == PackageOutcome::Kind::Failed) {
                if (const auto found = known.find(item.name); found != known.end())
                    next.files.push_back(*found->second);
                else if (Exists(named(item.name)) && ours.count(item.name) != 0)
                    next.pending.push_back(item.name);
            }
        }
        switch (outcome.kind) {
            case PackageOutcome::Kind::Written:
                ++counts.written;
                counts.bytes += outcome.bytes;
                counts.compressedBytes += outcome.compressedBytes;
                break;
            case PackageOutcome::Kind::Unchanged:
                ++counts.unchanged;
                break;
            default:
                ++counts.failed;
                break;
        }
        if (outcome.kind != PackageOutcome::Kind::Failed) {
            ++counts.packages;
            if (!outcome.error.empty()) ++counts.unreadable;
        }
        report(outcome);
    }
    if (!written.isEmpty() && !platform::SyncFiles(folder, written))
        return fail(folder.toStdString() + ": the files written cannot be flushed to the disk");

    // Files of earlier runs that no package needs any more.
    std::set<std::string> leftovers;
    for (const ManifestFile& file : previous.files) leftovers.insert(file.name);
    leftovers.insert(previous.pending.begin(), previous.pending.end());
    for (const std::string& name : leftovers) {
        if (needed.count(name) != 0) continue;
        if (std::find(next.pending.begin(), next.pending.end(), name) != next.pending.end())
            continue;
        const fs::path path = named(name);
        if (!Exists(path)) continue;
        // Only a regular file is ours to delete; whatever took its place is left alone.
        if (!RegularFileSize(path)) continue;
        platform::RemoveFile(qnamed(name));
        if (Exists(path)) {
            next.pending.push_back(name);  // the next run tries again
            continue;
        }
        if (known.count(name) == 0) continue;  // a pending file of a run cut short
        PackageOutcome outcome;
        outcome.kind = PackageOutcome::Kind::Removed;
        outcome.file = name;
        outcome.package = name.substr(0, name.size() - (sizeof(kCompressedSuffix) - 1));
        ++counts.removed;
        report(outcome);
    }

    for (const MissingPackage& gone : selection.missing) {
        PackageOutcome outcome;
        outcome.kind = PackageOutcome::Kind::Missing;
        outcome.package = gone.name;
        outcome.neededBy = gone.neededBy;
        ++counts.missing;
        report(outcome);
    }

    std::sort(next.files.begin(), next.files.end(),
              [](const ManifestFile& a, const ManifestFile& b) { return a.name < b.name; });
    // A run that found everything as it was leaves the manifest as it is: its flush to the disk
    // would be most of such a run's time.
    const bool same = toWrite.empty() && counts.removed == 0 && previous.pending.empty() &&
                      next.pending.empty() && next.files.size() == previous.files.size() &&
                      counts.unchanged == previous.files.size();
    if (!same && !WriteManifest(folder, next))
        return fail(PathText(named(kManifestName)) + ": cannot be written");
    if (summary != nullptr) *summary = counts;
    return true;
}

}  // namespace maplens::redirect
