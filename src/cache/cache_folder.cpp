#include "cache/cache_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "cache/atomic_file.h"
#include "platform/files.h"

namespace maplens {
bool MatchesPattern(QStringView pattern, QStringView name) {
    // Greedy matching with one backtrack point for the last '*': linear in practice and at most
    // pattern length x name length steps.
    auto matchesOne = [&](qsizetype p, qsizetype n, qsizetype* next) {
        if (pattern[p] == u'\\' && p + 1 < pattern.size()) {
            *next = p + 2;  // the escaped character stands for itself
            return pattern.mid(p + 1, 1).compare(name.mid(n, 1), Qt::CaseInsensitive) == 0;
        }
        *next = p + 1;
        return pattern[p] == u'?' ||
               pattern.mid(p, 1).compare(name.mid(n, 1), Qt::CaseInsensitive) == 0;
    };
    qsizetype p = 0, n = 0, starP = -1, starN = 0, next = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && matchesOne(p, n, &next)) {
            p = next;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

bool LessIgnoringCase(const QString& a, const QString& b) {
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
}

QString CacheFolder::DefaultPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kCacheFolderName));
}

bool CacheFolder::Create() const {
    return QDir().mkpath(path_);
}

QStringList CacheFolder::FileNames() const {
    // Unsorted: the callers sort the few names they keep. The system's own listing gives each
    // entry's type without a further look at the file, which QDir's listing takes for every name;
    // in a cache of a few thousand files that is most of the time a click takes. Links are left
    // out: no cache file is read or written through one.
    QStringList names;
    if (SharedFolderListing::Names(path_, &names)) return names;
    return platform::RegularFileNames(path_);
}

namespace {
thread_local SharedFolderListing* sharedListing = nullptr;
}  // namespace

SharedFolderListing::SharedFolderListing(QString path)
    : path_(std::move(path)), outer_(sharedListing) {
    sharedListing = this;
}

SharedFolderListing::~SharedFolderListing() {
    sharedListing = outer_;
}

void SharedFolderListing::Forget() {
    active_ = false;
    names_.clear();
}

bool SharedFolderListing::Names(const QString& path, QStringList* names) {
    for (SharedFolderListing* listing = sharedListing; listing != nullptr;
         listing = listing->outer_) {
        if (!listing->active_ || listing->path_ != path) continue;
        if (!listing->listed_) {
            listing->names_ = platform::RegularFileNames(path);
            listing->listed_ = true;
        }
        *names = listing->names_;
        return true;
    }
    return false;
}

QStringList CacheFolder::Variants(const QString& name) const {
    QStringList found;
    if (name.isEmpty()) return found;
    for (const QString& entry : FileNames()) {
        if (entry.size() == name.size() &&
            QString::compare(entry, name, Qt::CaseInsensitive) == 0) {
            found.append(entry);
        }
    }
    std::sort(found.begin(), found.end(), LessIgnoringCase);
    const QDir folder(path_);
    for (QString& entry : found) entry = folder.filePath(entry);
    return found;
}

QString CacheFolder::FindAsSpelled(const QString& name) const {
    if (name.isEmpty()) return QString();
    const QDir folder(path_);
    const qsizetype dot = name.lastIndexOf(u'.');
    QStringList guesses = {name};
    if (dot >= 0) {
        guesses.append(name.left(dot) + name.mid(dot).toUpper());
        guesses.append(name.left(dot) + name.mid(dot).toLower());
        guesses.removeDuplicates();
    }
    for (const QString& guess : guesses) {
        const QString path = folder.filePath(guess);
        // A link is no cache file: nothing is read through it.
        const QFileInfo info(path);
        if (info.isFile() && !info.isSymLink()) return platform::SpelledAsListed(path);
    }
    return QString();
}

QString CacheFolder::FindExisting(const QString& name) const {
    // The common cases need no listing: the name as given, or with its extension in the other
    // case (the conversions name their output "BMP" or "DDS", callers ask for "bmp" or "dds").
    if (const QString found = FindAsSpelled(name); !found.isEmpty()) return found;
    if (name.isEmpty()) return QString();
    const QStringList found = Variants(name);
    return found.isEmpty() ? QString() : found.front();
}

QString CacheFolder::CachePath(const QString& name) const {
    const QString existing = FindExisting(name);
    return existing.isEmpty() ? QDir(path_).filePath(name) : existing;
}

bool CacheFolder::Remove(const QString& name) const {
    bool removed = false;
    for (const QString& path : Variants(name)) removed = QFile::remove(path) || removed;
    return removed;
}

QStringList CacheFolder::List(const QString& pattern) const {
    QStringList names = FileNames();
    names.removeIf([&pattern](const QString& name) { return !MatchesPattern(pattern, name); });
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    return names;
}

void CacheFolder::RemoveOtherVariants(const QString& path) const {
    const QFileInfo written(path);
    for (const QString& other : Variants(written.fileName())) {
        if (QFileInfo(other).fileName() != written.fileName()) QFile::remove(other);
    }
}

QString CacheFolder::WriteTarget(const QString& name, QStringList* others) const {
    QStringList variants = Variants(name);
    const QString exact = QDir(path_).filePath(name);
    QString target = exact;
    if (!variants.isEmpty() && !variants.contains(exact)) target = variants.front();
    variants.removeAll(target);
    if (others != nullptr) *others = variants;
    return target;
}

bool CacheFolder::WriteWhole(const QString& name, std::span<const std::uint8_t> bytes,
                             Durability durability) const {
    QStringList others;
    const QString target = WriteTarget(name, &others);
    if (!WriteFileAtomically(target, bytes, durability, Links::Replace)) return false;
    for (const QString& other : others) QFile::remove(other);
    return true;
}

bool CacheFolder::WriteWhole(const QString& name, const std::function<bool(QIODevice&)>& write,
                             Durability durability) const {
    QStringList others;
    const QString target = WriteTarget(name, &others);
    if (!WriteFileAtomically(target, write, durability, Links::Replace)) return false;
    for (const QString& other : others) QFile::remove(other);
    return true;
}

}  // namespace maplens
