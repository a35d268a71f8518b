#include "cache/cache_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "cache/atomic_file.h"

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
    QStringList names = QDir(path_).entryList(QDir::Files | QDir::Hidden | QDir::System);
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    return names;
}

QStringList CacheFolder::Variants(const QString& name) const {
    QStringList found;
    if (name.isEmpty()) return found;
    const QDir folder(path_);
    for (const QString& entry : FileNames()) {
        if (QString::compare(entry, name, Qt::CaseInsensitive) == 0) {
            found.append(folder.filePath(entry));
        }
    }
    return found;
}

QString CacheFolder::FindExisting(const QString& name) const {
    const QString exact = QDir(path_).filePath(name);
    if (!name.isEmpty() && QFileInfo(exact).isFile()) return exact;  // the common case, no listing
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
    return names;
}

void CacheFolder::RemoveOtherVariants(const QString& path) const {
    const QFileInfo written(path);
    for (const QString& other : Variants(written.fileName())) {
        if (QFileInfo(other).fileName() != written.fileName()) QFile::remove(other);
    }
}

bool CacheFolder::WriteWhole(const QString& name, std::span<const std::uint8_t> bytes,
                             Durability durability) const {
    const QString target = CachePath(name);
    if (!WriteFileAtomically(target, bytes, durability)) return false;
    RemoveOtherVariants(target);
    return true;
}

bool CacheFolder::WriteWhole(const QString& name, const std::function<bool(QIODevice&)>& write,
                             Durability durability) const {
    const QString target = CachePath(name);
    if (!WriteFileAtomically(target, write, durability)) return false;
    RemoveOtherVariants(target);
    return true;
}

}  // namespace maplens
