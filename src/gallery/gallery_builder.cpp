#include "gallery/gallery_builder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "cache/atomic_file.h"
#include "cache/export.h"
#include "cache/png_writer.h"
#include "gallery/gallery_folder.h"
#include "gallery/gallery_page.h"
#include "package/package_scan.h"
#include "package/text_encoding.h"
#include "platform/entry_lock.h"
#include "platform/files.h"


namespace maplens::gallery {
namespace {

constexpr unsigned kMaxThreads = 8;
// The fastest deflate level for every picture: the lazy matching of the higher levels costs
// more than the whole rest of a map's work, for a fifth less weight of the cards' pictures.
constexpr int kScreenshotLevel = 1;
constexpr int kThumbnailLevel = 1;
// How much of an existing page is searched for our generator tag, which stands in its head.
constexpr qint64 kPageHeadBytes = 64 * 1024;

namespace fs = std::filesystem;

thread_local std::uint64_t pictureFlushes = 0;

// A package as the run finds it on disk.
struct PackageFile {
    std::filesystem::path path;
    std::string given;  // as given, for the report
    std::string key;    // the manifest's key: a hash of its absolute path
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::string statError;
};

std::string FileNameText(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

PackageFile Inspect(const std::filesystem::path& path) {
    PackageFile file;
    file.path = path;
    // The same package named another way (relative, through "..", through a link to its folder)
    // is still the same map: its folder as the system finds it, and its own name. (A link to the
    // package file itself is another map of the game's, under another name.)
    std::error_code identityError;
    const fs::path absolute = fs::absolute(path, identityError);
    const fs::path name = absolute.filename();
    fs::path identity;
    if (!identityError) {
        identity = name.empty() || name == "." || name == ".."
                       ? fs::weakly_canonical(absolute, identityError)
                       : fs::weakly_canonical(absolute.parent_path(), identityError) / name;
    }
    const auto& native = identityError ? path.native() : identity.native();
    file.key = SourceKey(std::string(reinterpret_cast<const char*>(native.data()),
                                     native.size() * sizeof(native[0])));
    const std::u8string given = path.u8string();
    file.given.assign(given.begin(), given.end());
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        file.statError = "cannot be read";
    } else if (!std::filesystem::is_regular_file(status)) {
        file.statError = "not a file";
    } else {
        file.size = std::filesystem::file_size(path, ec);
        const auto time = std::filesystem::last_write_time(path, ec);
        file.modified = static_cast<std::int64_t>(time.time_since_epoch().count());
        if (ec) file.statError = "cannot be read";
    }
    return file;
}

bool WritePicture(const QString& folder, const std::string& name, const QByteArray& png) {
    if (png.isEmpty()) return false;
    // Flushed together with the run's other pictures before the page names them.
    return WriteFileAtomically(QDir(folder).filePath(QString::fromStdString(name)),
                               {reinterpret_cast<const std::uint8_t*>(png.constData()),
                                static_cast<std::size_t>(png.size())},
                               Durability::Transient, Links::Replace);
}

// Reads one package and writes its pictures; the card, or `outcome` failed.
std::optional<GalleryMap> MakeMap(const PackageFile& file, const QString& pictureFolder,
                                  const RequirementsProvider* requirements, PackageScan& scan,
                                  MapOutcome& outcome) {
    ScanPackage(file.path, scan);
    if (!scan.error.empty()) {
        outcome.error = scan.error;
        return std::nullopt;
    }
    GalleryMap map;
    map.fileName = FileNameText(file.path);
    map.title = Windows1250ToUtf8(scan.summary.title);
    map.author = Windows1250ToUtf8(scan.summary.author);
    map.gameType = Windows1250ToUtf8(scan.summary.gameType);
    map.size = file.size;
    const std::string stem = PictureStem(file.key, file.size, file.modified);
    const std::string folderPrefix = std::string(kPictureFolder) + "/";
    RgbaImage pixels;
    for (std::size_t n = 0; n < scan.offsets.size(); ++n) {
        // A screenshot whose data the package cuts short is left out, as the window shows none.
        if (!DecodeScreenshot(scan, scan.offsets[n], pixels)) continue;
        const int width = static_cast<int>(pixels.width), height = static_cast<int>(pixels.height);
        const std::size_t stride = static_cast<std::size_t>(width) * 4;
        if (map.thumbnail.empty()) {
            const std::string name = stem + "_t.png";
            const QImage thumbnail =
                QImage(pixels.pixels.data(), width, height, static_cast<qsizetype>(stride),
                       QImage::Format_RGBX8888)
                    .scaled(kThumbnailWidth, kThumbnailHeight, Qt::IgnoreAspectRatio,
                            Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGBX8888);
            const QByteArray png =
                EncodeRgbPng(thumbnail.constBits(), thumbnail.width(), thumbnail.height(),
                             static_cast<std::size_t>(thumbnail.bytesPerLine()), kThumbnailLevel);
            if (!WritePicture(pictureFolder, name, png)) {
                outcome.error = name + ": cannot be written";
                return std::nullopt;
            }
            map.thumbnail = folderPrefix + name;
            outcome.written.push_back(map.thumbnail);
        }
        const std::string name = stem + "_" + std::to_string(n) + ".png";
        if (!WritePicture(pictureFolder, name,
                          EncodeRgbPng(pixels.pixels.data(), width, height, stride, kScreenshotLevel))) {
            outcome.error = name + ": cannot be written";
            return std::nullopt;
        }
        map.pictures.push_back(folderPrefix + name);
        outcome.written.push_back(map.pictures.back());
    }
    if (requirements != nullptr) map.requirements = requirements->Requirements(file.path);
    return map;
}

// True when the picture folder's listing `listed` holds every picture of `map` as a regular file.
bool PicturesPresent(const QSet<QString>& listed, const GalleryMap& map) {
    auto present = [&](const std::string& picture) {
        return listed.contains(QFileInfo(QString::fromStdString(picture)).fileName());
    };
    if (!map.thumbnail.empty() && !present(map.thumbnail)) return false;
    return std::all_of(map.pictures.begin(), map.pictures.end(), present);
}

bool ByName(const ManifestEntry& a, const ManifestEntry& b) {
    const QString nameA = QString::fromStdString(DisplayName(a.map));
    const QString nameB = QString::fromStdString(DisplayName(b.map));
    const int order = nameA.compare(nameB, Qt::CaseInsensitive);
    if (order != 0) return order < 0;
    return a.map.fileName < b.map.fileName || (a.map.fileName == b.map.fileName && a.path < b.path);
}

// Why the run may not write into `pictures`, made here when missing; empty when it may. A link
// may lead anywhere, and anyone else's folder holds files that are not ours to replace or delete.
std::string PictureFolderProblem(const QString& pictures) {
    std::error_code error;
    const fs::path path = platform::ToFileSystemPath(pictures);
    const fs::file_status status = fs::symlink_status(path, error);
    if (!fs::exists(status)) {
        if (!fs::create_directory(path, error) && !error)
            error = std::make_error_code(std::errc::file_exists);
        return error ? "cannot be made: " + error.message() : std::string();
    }
    if (fs::is_symlink(status)) return "is a link, which the gallery does not write through";
    if (!fs::is_directory(status)) return "is not a folder";
    if (!platform::OwnedByUser(path)) return "is a folder of another user's";
    return std::string();
}

// True when the run may replace the folder's page: there is none, the folder holds a manifest of
// ours, or the page carries our generator tag. Anything else is someone's own page.
bool MayReplacePage(const QString& folder, const Manifest& manifest) {
    if (manifest.found) return true;
    const QString page = QDir(folder).filePath(QLatin1String(kPageName));
    std::error_code error;
    if (!fs::exists(fs::symlink_status(platform::ToFileSystemPath(page), error))) return true;
    QByteArray head;
    return !platform::IsSymbolicLink(page) &&
           platform::ReadRegularFile(page, kPageHeadBytes, &head) && head.contains(kGeneratorTag);
}

// The temporary files that runs killed during a write left in the folder and in `pictureNames`
// (the names listed in the picture folder), which no page names.
void RemoveTemporaries(const QString& folder, const QString& pictureFolder,
                       const QStringList& pictureNames) {
    for (const QString& name : platform::RegularFileNames(folder)) {
        if (IsFolderTemporaryName(name)) platform::RemoveFile(QDir(folder).filePath(name));
    }
    for (const QString& name : pictureNames) {
        if (IsPictureTemporaryName(name)) platform::RemoveFile(QDir(pictureFolder).filePath(name));
    }
}

QString NameStem(const std::string& picture) {
    return PictureNameStem(QFileInfo(QString::fromStdString(picture)).fileName());
}

// The stems whose pictures `entries` name.
QSet<QString> StemsOf(const std::vector<ManifestEntry>& entries) {
    QSet<QString> stems;
    for (const ManifestEntry& entry : entries) {
        if (!entry.map.thumbnail.empty()) stems.insert(NameStem(entry.map.thumbnail));
        for (const std::string& picture : entry.map.pictures) stems.insert(NameStem(picture));
    }
    return stems;
}

std::vector<std::string> SortedStems(const QSet<QString>& stems) {
    QStringList sorted(stems.begin(), stems.end());
    sorted.sort();
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(sorted.size()));
    for (const QString& stem : sorted) out.push_back(stem.toStdString());
    return out;
}

}  // namespace

std::uint64_t PictureFlushes() {
    return pictureFlushes;
}

bool WriteGallery(const GalleryOptions& options, const std::vector<std::filesystem::path>& maps,
                  const std::function<void(const MapOutcome&)>& report, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    const QString folder = platform::FromFileSystemPath(options.outDir);
    const QString pictureFolder = QDir(folder).filePath(QLatin1String(kPictureFolder));
    auto named = [&](const char* name) {
        return QDir(folder).filePath(QLatin1String(name)).toStdString();
    };
    // The lock lives in the folder: the folder is made first, and nothing else before the turn.
    if (!QDir().mkpath(folder)) return fail("cannot create the folder " + folder.toStdString());
    // Waits for any other run into this folder to end.
    const platform::EntryLock turn(QDir(folder).filePath(QLatin1String(kLockName)),
                                   QLatin1String(kLockName));
    if (!turn.Held()) {
        return fail(named(kLockName) +
                    ": the gallery's lock cannot be held (another run keeps it, or the lock file "
                    "cannot be made or is not the user's); nothing was written");
    }

    const Manifest previous = ReadManifest(folder);
    if (!MayReplacePage(folder, previous)) {
        return fail(named(kPageName) + ": a page that no gallery run wrote (the folder holds no " +
                    kManifestName + "); it is left as it is, and nothing was written");
    }
    if (const std::string problem = PictureFolderProblem(pictureFolder); !problem.empty())
        return fail(pictureFolder.toStdString() + ": " + problem + "; nothing was written");
    const QStringList pictureNames = platform::RegularFileNames(pictureFolder);
    RemoveTemporaries(folder, pictureFolder, pictureNames);
    // The stems whose pictures this run may delete once no page names them: those the previous
    // manifest lists, its leftovers while files of theirs remain, and this run's own.
    QSet<QString> present, listed;  // the stems and names of the pictures in the folder
    for (const QString& name : pictureNames) {
        if (!IsGalleryPictureName(name)) continue;
        present.insert(PictureNameStem(name));
        listed.insert(name);
    }
    QSet<QString> ours = StemsOf(previous.entries);
    for (const std::string& stem : previous.leftovers) {
        if (present.contains(QString::fromStdString(stem)))
            ours.insert(QString::fromStdString(stem));
    }

    QHash<QByteArray, const ManifestEntry*> known;
    for (const ManifestEntry& entry : previous.entries)
        known.insert(QByteArray::fromStdString(entry.path), &entry);
    const std::u8string gameText = options.gameFolder.u8string();
    const std::string gameFolder =
        options.gameFolder.empty() ? std::string() : SourceKey(std::string(gameText.begin(), gameText.end()));
    // Requirements depend on the game folder: another one means every map is checked again.
    const bool sameGame = gameFolder == previous.gameFolder;

    // The maps given, each once, and which of them must be read.
    std::vector<PackageFile> files;
    std::vector<MapOutcome> outcomes;
    std::vector<std::optional<ManifestEntry>> entries;
    std::vector<std::size_t> toRead;
    QSet<QByteArray> given;
    for (const std::filesystem::path& path : maps) {
        PackageFile file = Inspect(path);
        if (given.contains(QByteArray::fromStdString(file.key))) continue;
        given.insert(QByteArray::fromStdString(file.key));
        MapOutcome outcome;
        outcome.file = file.given;
        std::optional<ManifestEntry> entry;
        if (!file.statError.empty()) {
            outcome.error = file.statError;
        } else {
            const ManifestEntry* before = known.value(QByteArray::fromStdString(file.key));
            if (before != nullptr && before->size == file.size &&
                before->modified == file.modified && (sameGame || !options.requirements) &&
                PicturesPresent(listed, before->map)) {
                outcome.kind = MapOutcome::Kind::Unchanged;
                entry = *before;
            } else {
                toRead.push_back(files.size());
            }
        }
        files.push_back(std::move(file));
        outcomes.push_back(std::move(outcome));
        entries.push_back(std::move(entry));
    }

    // Before any picture is written, the manifest names the stems of the pictures to come among
    // its leftovers: a run killed meanwhile leaves none that the next run does not delete.
    for (const std::size_t i : toRead)
        ours.insert(
            QString::fromStdString(PictureStem(files[i].key, files[i].size, files[i].modified)));
    if (!toRead.empty()) {
        Manifest staged = previous;
        staged.found = true;
        staged.leftovers = SortedStems(ours - StemsOf(previous.entries));
        if (!WriteManifest(folder, staged))
            return fail(named(kManifestName) + ": cannot be written");
    }

    // New and changed maps, read on several threads; each writes its own pictures.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        PackageScan scan;
        if (toRead.size() > 1) scan.data.ReadUpTo(PackageData::kBatchReadUpTo);
        for (std::size_t i = next++; i < toRead.size(); i = next++) {
            const PackageFile& file = files[toRead[i]];
            MapOutcome& outcome = outcomes[toRead[i]];
            std::optional<GalleryMap> map =
                MakeMap(file, pictureFolder, options.requirements, scan, outcome);
            if (map) {
                outcome.kind = MapOutcome::Kind::Written;
                entries[toRead[i]] = ManifestEntry{file.key, file.size, file.modified, *map};
            } else {
                outcome.kind = MapOutcome::Kind::Failed;
            }
        }
        scan.data.Clear();
    };
    unsigned threads = options.threads != 0 ? options.threads
                                            : std::min(kMaxThreads, std::max(1u, std::thread::hardware_concurrency()));
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(1, toRead.size())));
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();

    // The pictures reach the disk before the page that names them.
    QStringList written;
    for (const MapOutcome& outcome : outcomes) {
        for (const std::string& picture : outcome.written)
            written.append(QDir(folder).filePath(QString::fromStdString(picture)));
    }
    if (!written.isEmpty()) {
        if (!platform::SyncFiles(pictureFolder, written) || !platform::SyncFolder(pictureFolder))
            return fail("the pictures could not be flushed to disk");
        ++pictureFlushes;
    }

    Manifest manifest;
    manifest.gameFolder = gameFolder;
    for (std::optional<ManifestEntry>& entry : entries)
        if (entry) manifest.entries.push_back(std::move(*entry));
    std::sort(manifest.entries.begin(), manifest.entries.end(), ByName);
    const QSet<QString> shownStems = StemsOf(manifest.entries);
    manifest.leftovers = SortedStems(ours - shownStems);
    if (!WriteManifest(folder, manifest)) return fail(named(kManifestName) + ": cannot be written");
    std::vector<GalleryMap> cards;
    cards.reserve(manifest.entries.size());
    for (const ManifestEntry& entry : manifest.entries) cards.push_back(entry.map);
    const std::string page = GalleryPage(cards);
    if (!WriteFileAtomically(QDir(folder).filePath(QLatin1String(kPageName)),
                             {reinterpret_cast<const std::uint8_t*>(page.data()), page.size()},
                             Durability::Flushed, Links::Replace)) {
        return fail(named(kPageName) + ": cannot be written");
    }

    // Only now that no page names them: the pictures of maps removed or changed, and those a run
    // cut short left behind; of our stems only, and no file of a name a run does not write.
    QSet<QString> shown;
    for (const ManifestEntry& entry : manifest.entries) {
        if (!entry.map.thumbnail.empty())
            shown.insert(QFileInfo(QString::fromStdString(entry.map.thumbnail)).fileName());
        for (const std::string& picture : entry.map.pictures)
            shown.insert(QFileInfo(QString::fromStdString(picture)).fileName());
    }
    for (const QString& name : platform::RegularFileNames(pictureFolder)) {
        if (IsGalleryPictureName(name) && ours.contains(PictureNameStem(name)) &&
            !shown.contains(name))
            platform::RemoveFile(QDir(pictureFolder).filePath(name));
    }

    for (const MapOutcome& outcome : outcomes) report(outcome);
    return true;
}

}  // namespace maplens::gallery
