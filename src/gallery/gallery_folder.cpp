/*
 * Keeps the gallery's memory between runs: turns a Manifest into JSON and back, derives the names
 * that tie pictures to their package, and recognises those names in a folder. Writing goes through
 * MapObject for each map and reading through ReadEntry, so the two must agree on every key and
 * value type. PictureStem links the halves: ReadEntry computes the stem again from the source,
 * size and time it has read, and accepts only picture paths that carry it. The name tests decide
 * which files a run may delete, so their patterns match whole names.
 */
#include "gallery/gallery_folder.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "cache/atomic_file.h"
#include "platform/files.h"

namespace maplens::gallery {
namespace {

// Raise this when the layout changes. ReadManifest takes no maps from a file of another number, so
// each map is then read from its package again.
constexpr int kManifestVersion = 2;
// A manifest larger than this is not ours.
constexpr qint64 kManifestMaxBytes = qint64{256} << 20;

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }
// A value that is absent or not a string gives an empty string, not an error.
std::string Utf8(const QJsonValue& value) { return value.toString().toStdString(); }

// Keys of paths are hexadecimal digits.
QString PathText(const std::string& key) { return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())); }
std::string PathBytes(const QJsonValue& value) { return value.toString().toLatin1().toStdString(); }

// The 64-bit numbers are stored as decimal strings: a double is exact only up to 2^53, so
// 9007199254740993 held as one would come back as 9007199254740992. ReadEntry parses strings only
// and rejects an entry that has plain numbers here.
QJsonObject MapObject(const ManifestEntry& entry) {
    const GalleryMap& map = entry.map;
    QJsonObject object;
    object[QLatin1String("source")] = PathText(entry.path);
    object[QLatin1String("size")] = QString::number(entry.size);
    object[QLatin1String("modified")] = QString::number(entry.modified);
    object[QLatin1String("file")] = Text(map.fileName);
    object[QLatin1String("title")] = Text(map.title);
    object[QLatin1String("author")] = Text(map.author);
    object[QLatin1String("gameType")] = Text(map.gameType);
    object[QLatin1String("bytes")] = QString::number(map.size);
    object[QLatin1String("thumbnail")] = Text(map.thumbnail);
    QJsonArray pictures;
    for (const std::string& picture : map.pictures) pictures.append(Text(picture));
    object[QLatin1String("pictures")] = pictures;
    // The key is left out when no check was made, which keeps that apart from a check that found
    // no packages, stored as an empty array.
    if (map.requirements) {
        QJsonArray packages;
        for (const NeededPackage& package : map.requirements->packages) {
            QJsonObject need;
            need[QLatin1String("name")] = Text(package.name);
            need[QLatin1String("missing")] = package.missing;
            packages.append(need);
        }
        QJsonObject requirements;
        requirements[QLatin1String("packages")] = packages;
        requirements[QLatin1String("newerThanGame")] = map.requirements->newerThanGame;
        object[QLatin1String("requirements")] = requirements;
    }
    return object;
}

// The pictures' names: the stem, then "t" (the card's) or the screenshot's number.
const QRegularExpression& PictureNamePattern() {
    // Compiled once, on first use. Capture 1 is the stem and capture 2 the kind:
    // "0123456789abcdef_12.png" gives "0123456789abcdef" and "12".
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9a-f]{16})_(t|[0-9]+)\\.png")));
    return pattern;
}

// A picture path as the manifest may hold it: pictures/STEM_t.png for the card's, else
// pictures/STEM_N.png, of the map's own stem, and nothing before or after it.
bool IsOwnPicturePath(const std::string& path, const QString& stem, bool card) {
    const QString text = Text(path);
    const QString prefix = QLatin1String(kPictureFolder) + QLatin1Char('/');
    if (!text.startsWith(prefix)) return false;
    // What follows the prefix must match as a whole, and the pattern has no slash, so neither a
    // subfolder nor ".." gets through.
    const QRegularExpressionMatch match = PictureNamePattern().match(text.mid(prefix.size()));
    // The last comparison works both ways: a numbered screenshot is refused as the card's picture,
    // and a "_t" name is refused among the screenshots.
    return match.hasMatch() && match.captured(1) == stem &&
           (match.captured(2) == QLatin1String("t")) == card;
}

// Fills the entry as it goes, so after false it may be half filled and the caller must drop it.
bool ReadEntry(const QJsonObject& object, ManifestEntry* entry) {
    bool sizeOk = false, modifiedOk = false, bytesOk = false;
    entry->path = PathBytes(object.value(QLatin1String("source")));
    entry->size = object.value(QLatin1String("size")).toString().toULongLong(&sizeOk);
    entry->modified = object.value(QLatin1String("modified")).toString().toLongLong(&modifiedOk);
    GalleryMap& map = entry->map;
    map.fileName = Utf8(object.value(QLatin1String("file")));
    map.title = Utf8(object.value(QLatin1String("title")));
    map.author = Utf8(object.value(QLatin1String("author")));
    map.gameType = Utf8(object.value(QLatin1String("gameType")));
    map.size = object.value(QLatin1String("bytes")).toString().toULongLong(&bytesOk);
    map.thumbnail = Utf8(object.value(QLatin1String("thumbnail")));
    // Missing texts such as the title pass as empty, but the source and the numbers identify the
    // package and feed the stem below.
    if (!sizeOk || !modifiedOk || !bytesOk || entry->path.empty()) return false;
    // The page names these paths: anything but the map's own pictures, in the picture folder,
    // is no entry of ours.
    const QString stem = Text(PictureStem(entry->path, entry->size, entry->modified));
    // An empty thumbnail is valid: it belongs to a map of which no screenshot could be decoded.
    if (!map.thumbnail.empty() && !IsOwnPicturePath(map.thumbnail, stem, true)) return false;
    for (const QJsonValue& picture : object.value(QLatin1String("pictures")).toArray()) {
        map.pictures.push_back(Utf8(picture));
        if (!IsOwnPicturePath(map.pictures.back(), stem, false)) return false;
    }
    const QJsonValue requirements = object.value(QLatin1String("requirements"));
    if (requirements.isObject()) {
        MapRequirements read;
        for (const QJsonValue& need : requirements[QLatin1String("packages")].toArray()) {
            read.packages.push_back({Utf8(need[QLatin1String("name")]),
                                     need[QLatin1String("missing")].toBool()});
        }
        read.newerThanGame = requirements[QLatin1String("newerThanGame")].toBool();
        map.requirements = read;
    }
    return true;
}

bool IsStem(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{16}")));
    return pattern.match(text).hasMatch();
}

}  // namespace

Manifest ReadManifest(const QString& folder) {
    Manifest manifest;
    const QString path = QDir(folder).filePath(QLatin1String(kManifestName));
    // A link is no manifest of ours, wherever it leads; a pipe would hold the run up.
    QByteArray bytes;
    // The read asks for one byte more than the limit, so a file of exactly 268435456 bytes is
    // accepted while a longer one shows itself by its size.
    if (platform::IsSymbolicLink(path) ||
        !platform::ReadRegularFile(path, kManifestMaxBytes + 1, &bytes) ||
        bytes.size() > kManifestMaxBytes) {
        return manifest;
    }
    // Bytes that are not JSON give an empty object: `found` stays false, and the version reads as
    // 0 and ends the function below.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject root = document.object();
    const QJsonValue version = root.value(QLatin1String("version"));
    // Set before the version is compared, so a manifest of another version still marks the folder
    // as a gallery's.
    manifest.found = version.isDouble() && root.value(QLatin1String("maps")).isArray();
    if (version.toInt() != kManifestVersion) return manifest;
    manifest.gameFolder = PathBytes(root.value(QLatin1String("gameFolder")));
    for (const QJsonValue& value : root.value(QLatin1String("leftovers")).toArray()) {
        // Stems choose which files a later run deletes, so one of any other shape is dropped.
        if (IsStem(value.toString())) manifest.leftovers.push_back(PathBytes(value));
    }
    for (const QJsonValue& value : root.value(QLatin1String("maps")).toArray()) {
        ManifestEntry entry;
        // A damaged entry is read again from its package.
        if (value.isObject() && ReadEntry(value.toObject(), &entry))
            manifest.entries.push_back(std::move(entry));
    }
    return manifest;
}

// `found` is not stored, since reading works it out. The write is flushed because WriteGallery
// relies on the staged manifest being there before the first picture is.
bool WriteManifest(const QString& folder, const Manifest& manifest) {
    QJsonObject root;
    root[QLatin1String("version")] = kManifestVersion;
    root[QLatin1String("gameFolder")] = PathText(manifest.gameFolder);
    QJsonArray maps;
    for (const ManifestEntry& entry : manifest.entries) maps.append(MapObject(entry));
    root[QLatin1String("maps")] = maps;
    QJsonArray leftovers;
    for (const std::string& stem : manifest.leftovers) leftovers.append(PathText(stem));
    root[QLatin1String("leftovers")] = leftovers;
    const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Indented);
    return WriteFileAtomically(QDir(folder).filePath(QLatin1String(kManifestName)),
                               {reinterpret_cast<const std::uint8_t*>(json.constData()),
                                static_cast<std::size_t>(json.size())},
                               Durability::Flushed, Links::Replace);
}

std::string SourceKey(const std::string& path) {
    return QCryptographicHash::hash(QByteArrayView(path.data(), static_cast<qsizetype>(path.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// `path` is the SourceKey, not the path itself; WriteGallery and ReadEntry must pass the same text
// or the stems will not agree.
std::string PictureStem(const std::string& path, std::uint64_t size, std::int64_t modified) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArrayView(path.data(), static_cast<qsizetype>(path.size())));
    // The line breaks keep the fields apart: size 12 with time 3 and size 1 with time 23 would
    // otherwise both add "123".
    const QByteArray stamp = "\n" + QByteArray::number(static_cast<qulonglong>(size)) + "\n" +
                             QByteArray::number(static_cast<qlonglong>(modified));
    hash.addData(stamp);
    // The 16 digits must agree with the patterns for picture names, stems and temporary names.
    return hash.result().toHex().left(16).toStdString();
}

bool IsGalleryPictureName(const QString& name) {
    return PictureNamePattern().match(name).hasMatch();
}

QString PictureNameStem(const QString& name) {
    return PictureNamePattern().match(name).captured(1);
}

// The temporary names are those of WriteFileAtomically: the target's, a dot and six characters.
bool IsFolderTemporaryName(const QString& name) {
    // The names are escaped so that their dots match only dots. The suffix is required:
    // "index.html.k3x9ab" matches, while "index.html" does not and so is not removed as a
    // temporary.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QLatin1String("(") + QRegularExpression::escape(QLatin1String(kPageName)) +
        QLatin1Char('|') + QRegularExpression::escape(QLatin1String(kManifestName)) +
        QLatin1String(")\\.[a-z0-9]{6}")));
    return pattern.match(name).hasMatch();
}

bool IsPictureTemporaryName(const QString& name) {
    // Repeats the form in PictureNamePattern with the suffix added; change both together, or
    // temporaries of a new form would stay in the folder.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-f]{16}_(t|[0-9]+)\\.png\\.[a-z0-9]{6}")));
    return pattern.match(name).hasMatch();
}

}  // namespace maplens::gallery
