/*
 * Keeps the record of a folder's compressed files as a JSON manifest and decides which file names
 * may stand in it. ReadManifest takes nothing on faith: it limits the size, checks the version and
 * passes names through IsCompressedFileName, dropping entries that fail. WriteManifest writes the
 * fields that ReadFile parses, so the two must change together. IsTemporaryOf and SourceKey stand
 * apart and work on names and paths alone.
 */
#include "redirect/redirect_folder.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "cache/atomic_file.h"
#include "platform/files.h"

namespace maplens::redirect {
namespace {

// Raise this when the layout changes: ReadManifest takes no entries from a manifest of another
// version.
constexpr int kManifestVersion = 1;
// A manifest larger than this is not ours: a server's packages number in the thousands.
constexpr qint64 kManifestMaxBytes = qint64{64} << 20;
// A name longer than this is no package of the game's.
constexpr std::size_t kMaxNameBytes = 255;

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}
std::string Utf8(const QJsonValue& value) {
    return value.toString().toStdString();
}

// A missing field, or a count stored as a JSON number, reads as an empty string. For the three
// counts that fails the conversion and the entry is refused; a missing source merely stays empty.
bool ReadFile(const QJsonObject& object, ManifestFile* file) {
    bool sizeOk = false, modifiedOk = false, writtenOk = false;
    file->name = Utf8(object.value(QLatin1String("name")));
    file->source = Utf8(object.value(QLatin1String("source")));
    file->size = object.value(QLatin1String("size")).toString().toULongLong(&sizeOk);
    file->modified = object.value(QLatin1String("modified")).toString().toLongLong(&modifiedOk);
    file->written = object.value(QLatin1String("written")).toString().toULongLong(&writtenOk);
    return sizeOk && modifiedOk && writtenOk && IsCompressedFileName(file->name);
}

}  // namespace

Manifest ReadManifest(const QString& folder) {
    Manifest manifest;
    const QString path = QDir(folder).filePath(QLatin1String(kManifestName));
    // A link is no manifest of ours, wherever it leads; a pipe would hold the run up.
    QByteArray bytes;
    // One byte past the limit is asked for, so that a file of exactly the limit can be told from a
    // longer one.
    if (platform::IsSymbolicLink(path) ||
        !platform::ReadRegularFile(path, kManifestMaxBytes + 1, &bytes) ||
        bytes.size() > kManifestMaxBytes) {
        return manifest;
    }
    // Broken JSON gives an empty object, so the manifest stays "not found".
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    const QJsonValue version = root.value(QLatin1String("version"));
    // Set before the version is compared: a manifest of another version is reported as found, but
    // with no files.
    manifest.found = version.isDouble() && root.value(QLatin1String("files")).isArray();
    if (version.toInt() != kManifestVersion) return manifest;
    for (const QJsonValue& value : root.value(QLatin1String("files")).toArray()) {
        ManifestFile file;
        // A bad entry is left out and the others are kept.
        if (value.isObject() && ReadFile(value.toObject(), &file))
            manifest.files.push_back(std::move(file));
    }
    // A manifest without this list reads as one with nothing pending.
    for (const QJsonValue& value : root.value(QLatin1String("pending")).toArray()) {
        const std::string name = Utf8(value);
        if (IsCompressedFileName(name)) manifest.pending.push_back(name);
    }
    return manifest;
}

bool WriteManifest(const QString& folder, const Manifest& manifest) {
    QJsonObject root;
    root[QLatin1String("version")] = kManifestVersion;
    QJsonArray files;
    for (const ManifestFile& file : manifest.files) {
        QJsonObject object;
        object[QLatin1String("name")] = Text(file.name);
        object[QLatin1String("source")] = Text(file.source);
        // Counts as text: a JSON number loses digits past 2^53.
        object[QLatin1String("size")] = QString::number(file.size);
        object[QLatin1String("modified")] = QString::number(file.modified);
        object[QLatin1String("written")] = QString::number(file.written);
        files.append(object);
    }
    root[QLatin1String("files")] = files;
    QJsonArray pending;
    for (const std::string& name : manifest.pending) pending.append(Text(name));
    root[QLatin1String("pending")] = pending;
    const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // The bytes are passed as a view into `json`, which must live until the call returns.
    return WriteFileAtomically(QDir(folder).filePath(QLatin1String(kManifestName)),
                               {reinterpret_cast<const std::uint8_t*>(json.constData()),
                                static_cast<std::size_t>(json.size())},
                               Durability::Flushed, Links::Replace);
}

bool IsCompressedFileName(const std::string& name) {
    // sizeof counts the closing zero of the literal, hence the 1 taken off.
    constexpr std::size_t kSuffix = sizeof(kCompressedSuffix) - 1;
    // A name that is the suffix and nothing more is refused too.
    if (name.size() <= kSuffix || name.size() > kMaxNameBytes) return false;
    if (name.compare(name.size() - kSuffix, kSuffix, kCompressedSuffix) != 0) return false;
    // Two dots in a row are refused anywhere, so "a..b" with the right suffix fails as well.
    if (name == "." || name == ".." || name.find("..") != std::string::npos) return false;
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test below; the
        // cast lets UTF-8 names through.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

bool IsTemporaryOf(const QString& name, const QString& target) {
    static const QRegularExpression suffix(
        QRegularExpression::anchoredPattern(QStringLiteral("\\.[a-z0-9]{6}")));
    // Seven is the dot and six characters: "map.x.k3x9q0" is a temporary of "map.x", with 12
    // characters against 5. Capitals in the ending do not match.
    return name.size() == target.size() + 7 && name.startsWith(target) &&
           suffix.match(name.mid(target.size())).hasMatch();
}

std::string SourceKey(const std::string& path) {
    // The key is 64 lower-case hex digits whatever the path's length. The bytes are hashed as
    // given, so two spellings of one path get different keys.
    return QCryptographicHash::hash(
               QByteArrayView(path.data(), static_cast<qsizetype>(path.size())),
               QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

}  // namespace maplens::redirect
