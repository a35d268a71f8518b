#include "platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace maplens::platform {

namespace {
thread_local std::uint64_t folderListings = 0;
}  // namespace

std::uint64_t FolderListings() {
    return folderListings;
}

#ifdef _WIN32

std::filesystem::path ToFileSystemPath(const QString& path) {
    return std::filesystem::path(path.toStdWString());
}

QString FromFileSystemPath(const std::filesystem::path& path) {
    return QString::fromStdWString(path.wstring());
}

QStringList RegularFileNames(const QString& folder, QStringList* links) {
    ++folderListings;
    QStringList names;
    // The listing's own attributes tell each entry's type: the standard library's listing looks
    // at every file once more for it, which in a cache of a thousand files is most of a click.
    const std::wstring pattern =
        QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("*"))).toStdWString();
    WIN32_FIND_DATAW found;
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                           FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        constexpr DWORD kNoFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
        const DWORD attributes = found.dwFileAttributes;
        if ((attributes & kNoFile) != 0) continue;
        const QString name = QString::fromWCharArray(found.cFileName);
        // Other reparse points (files kept in the cloud, compressed or deduplicated) are files.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
            found.dwReserved0 == IO_REPARSE_TAG_SYMLINK) {
            if (links != nullptr) links->append(name);
        } else {
            names.append(name);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

// Making a link takes an administrator or the developer mode: one that is there is the user's;
// and a folder made on the user's own disk is the user's.
bool OwnedByUser(const std::filesystem::path&) {
    return true;
}

namespace {

// The file is opened as it is named; the folder namespace holds no pipes.
bool ReadOpenedRegularFile(const std::filesystem::path& path, qint64 maxBytes, QByteArray* bytes) {
    QFile file(FromFileSystemPath(path));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) return false;
    *bytes = file.read(maxBytes);
    return true;
}

}  // namespace

QString SpelledAsListed(const QString& path) {
    WIN32_FIND_DATAW found;
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // A pattern would match other names: a name with wildcards is taken as it is.
    if (name.find_first_of(L"*?") != std::wstring::npos) return path;
    const HANDLE search = ::FindFirstFileW(name.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return path;
    ::FindClose(search);
    const QString listed = QString::fromWCharArray(found.cFileName);
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.left(slash + 1) + listed;
}

FileHandle CreateNewFile(const QString& path, bool* exists) {
    const FileHandle file =
        ::_wopen(path.toStdWString().c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                 _S_IREAD | _S_IWRITE);
    *exists = file < 0 && errno == EEXIST;
    return file;
}

FileHandle OpenEmptyFile(const QString& path) {
    const FileHandle file = ::_wopen(path.toStdWString().c_str(), _O_WRONLY | _O_BINARY);
    if (file < 0) return kNoFile;
    struct _stat64 info;
    if (::_fstat64(file, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG || info.st_size != 0) {
        ::_close(file);
        return kNoFile;
    }
    return file;
}

bool EmptyFile(FileHandle file) {
    return ::_chsize_s(file, 0) == 0;
}

long long WriteToFile(FileHandle file, const char* data, std::size_t count) {
    return ::_write(file, data, static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)));
}

bool SyncFile(FileHandle file) {
    return ::_commit(file) == 0;
}

void StartWritingToDisk(FileHandle) {
    // The system's lazy writer begins soon on its own; a flush here would wait.
}

bool CloseFile(FileHandle file) {
    return ::_close(file) == 0;
}

void CopyPermissions(FileHandle, const QString&) {}

FileHandle OpenRegularFileForReading(const QString& path) {
    // A link is no file of the folder's own; the folder namespace holds no pipes.
    if (QFileInfo(path).isSymLink() || !QFileInfo(path).isFile()) return kNoFile;
    return ::_wopen(path.toStdWString().c_str(), _O_RDONLY | _O_BINARY);
}

long long ReadFromFile(FileHandle file, char* data, std::size_t count) {
    return ::_read(file, data, static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)));
}

bool RenameToNewName(const QString& from, const QString& to, bool* taken) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    const bool moved = ::MoveFileExW(from.toStdWString().c_str(), to.toStdWString().c_str(),
                                     MOVEFILE_WRITE_THROUGH) != 0;
    const DWORD error = moved ? 0 : ::GetLastError();
    *taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    return moved;
}

namespace {

// The read-only attribute denies writing.
bool MayWriteExisting(const std::filesystem::path& path) {
    constexpr int kWriteAccess = 2;
    return ::_waccess(path.c_str(), kWriteAccess) == 0;
}

}  // namespace

void RemoveFile(const QString& path) {
    ::_wremove(path.toStdWString().c_str());
}

bool SyncFiles(const QString&, const QStringList& paths) {
    // Flushing a whole volume needs an administrator; each file is flushed instead.
    bool synced = true;
    for (const QString& path : paths) {
        const FileHandle file = ::_wopen(path.toStdWString().c_str(), _O_WRONLY | _O_BINARY);
        if (file < 0) {
            synced = false;
            continue;
        }
        synced = ::_commit(file) == 0 && synced;
        synced = ::_close(file) == 0 && synced;
    }
    return synced;
}

bool SyncFolder(const QString&) {
    // NTFS writes its changes to names into its log in the order they were made, and a power
    // loss keeps a prefix of that log: a move is never kept without the moves before it.
    return true;
}

int ReserveOpenFiles(int count) {
    // The handle table grows without making the other threads wait, and has no small limit.
    return count;
}

#else

std::filesystem::path ToFileSystemPath(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    return std::filesystem::path(std::string(encoded.constData(), encoded.size()));
}

QString FromFileSystemPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QStringList RegularFileNames(const QString& folder, QStringList* links) {
    ++folderListings;
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        bool regular = entry->d_type == DT_REG;
        bool link = entry->d_type == DT_LNK;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info;
            const bool known =
                ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
            regular = known && S_ISREG(info.st_mode);
            link = known && S_ISLNK(info.st_mode);
        }
        if (regular) names.append(QFile::decodeName(entry->d_name));
        if (link && links != nullptr) links->append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

bool OwnedByUser(const std::filesystem::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

namespace {

// Opened without waiting: a pipe would block the open until a writer comes. Not through a link:
// the caller has followed the links it accepts.
bool ReadOpenedRegularFile(const std::filesystem::path& path, qint64 maxBytes, QByteArray* bytes) {
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return false;
    struct stat info;
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(file);
        return false;
    }
    QByteArray read;
    constexpr qint64 kChunk = 64 * 1024;
    bool failed = false;
    while (read.size() < maxBytes) {
        const qsizetype start = read.size();
        read.resize(start + static_cast<qsizetype>(std::min(kChunk, maxBytes - start)));
        const ssize_t got =
            ::read(file, read.data() + start, static_cast<size_t>(read.size() - start));
        if (got < 0 && errno == EINTR) {
            read.resize(start);
            continue;
        }
        read.resize(start + std::max<qsizetype>(0, got));
        if (got <= 0) {
            failed = got < 0;
            break;
        }
    }
    ::close(file);
    if (failed) return false;
    *bytes = read;
    return true;
}

}  // namespace

QString SpelledAsListed(const QString& path) {
    return path;
}

FileHandle CreateNewFile(const QString& path, bool* exists) {
    // 0666 less the umask, as for any new file.
    const FileHandle file =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    *exists = file < 0 && errno == EEXIST;
    return file;
}

FileHandle OpenEmptyFile(const QString& path) {
    const FileHandle file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (file < 0) return kNoFile;
    struct stat info;
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0) {
        ::close(file);
        return kNoFile;
    }
    return file;
}

bool EmptyFile(FileHandle file) {
    return ::ftruncate(file, 0) == 0;
}

long long WriteToFile(FileHandle file, const char* data, std::size_t count) {
    ssize_t written;
    do {
        written = ::write(file, data, count);
    } while (written < 0 && errno == EINTR);
    return written;
}

bool SyncFile(FileHandle file) {
    return ::fdatasync(file) == 0;
}

void StartWritingToDisk(FileHandle file) {
#ifdef __linux__
    ::sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
#endif
}

bool CloseFile(FileHandle file) {
    return ::close(file) == 0;
}

void CopyPermissions(FileHandle file, const QString& model) {
    struct stat existing;
    if (::stat(QFile::encodeName(model).constData(), &existing) == 0) {
        ::fchmod(file, existing.st_mode & 07777);
    }
}

void RemoveFile(const QString& path) {
    ::unlink(QFile::encodeName(path).constData());
}

FileHandle OpenRegularFileForReading(const QString& path) {
    const FileHandle file =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return kNoFile;
    struct stat info;
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(file);
        return kNoFile;
    }
    return file;
}

long long ReadFromFile(FileHandle file, char* data, std::size_t count) {
    ssize_t got;
    do {
        got = ::read(file, data, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

bool RenameToNewName(const QString& from, const QString& to, bool* taken) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    *taken = false;
#ifdef __linux__
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return true;
    }
    if (errno == EEXIST) {
        *taken = true;
        return false;
    }
    // A file system that cannot move without replacing: a second name, which is never made
    // over an existing one, then the first name removed.
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    if (::link(source.constData(), target.constData()) != 0) {
        *taken = errno == EEXIST;
        return false;
    }
    ::unlink(source.constData());
    return true;
}

namespace {

// The folder opened for a flush; -1 when it cannot be.
int OpenFolder(const QString& folder) {
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A file without any write permission is one the user made read-only: it stays so also for a
// user whom the system would let write anyway (the administrator).
bool MayWriteExisting(const std::filesystem::path& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path.c_str(), W_OK) == 0;
}

}  // namespace

bool SyncFiles(const QString& folder, const QStringList& paths) {
#ifdef __linux__
    // One flush of the file system that holds the folder: the files' data and their names.
    (void)paths;
    const int dir = OpenFolder(folder);
    if (dir < 0) return false;
    const bool synced = ::syncfs(dir) == 0;
    ::close(dir);
    return synced;
#else
    // No flush of one file system alone: each file, then the folder for their names.
    bool synced = true;
    for (const QString& path : paths) {
        const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (file < 0) {
            synced = false;
            continue;
        }
        synced = ::fsync(file) == 0 && synced;
        ::close(file);
    }
    return SyncFolder(folder) && synced;
#endif
}

bool SyncFolder(const QString& folder) {
    const int dir = OpenFolder(folder);
    if (dir < 0) return false;
    // Some file systems flush no folder and say so (EINVAL): their names need no flush of ours.
    const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
    ::close(dir);
    return synced;
}

int ReserveOpenFiles(int count) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        count = static_cast<int>(std::min<rlim_t>(rlim_t(std::max(count, 0)), limit.rlim_cur));
    }
    // A number as high as the table needs, taken and given back at once.
    const int probe = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (probe >= 0) {
        const int high = ::fcntl(probe, F_DUPFD_CLOEXEC, std::max(count - 1, 0));
        if (high >= 0) ::close(high);
        ::close(probe);
    }
    return count;
}

#endif

QString FolderWriteProblem(const QString& folder) {
    std::error_code error;
    const std::filesystem::path path = ToFileSystemPath(folder);
    std::filesystem::create_directories(path, error);
    if (error) return QString::fromStdString(error.message());
    if (!std::filesystem::is_directory(path, error)) {
        return QString::fromStdString(std::make_error_code(std::errc::not_a_directory).message());
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString probe = QDir(folder).filePath(QStringLiteral(".maplens-probe-%1-%2")
                                                        .arg(QCoreApplication::applicationPid())
                                                        .arg(attempt));
        bool exists = false;
        const FileHandle file = CreateNewFile(probe, &exists);
        if (file != kNoFile) {
            CloseFile(file);
            RemoveFile(probe);
            return QString();
        }
        if (!exists) return QString::fromStdString(std::generic_category().message(errno));
    }
    return QString::fromStdString(std::make_error_code(std::errc::file_exists).message());
}

bool IsSymbolicLink(const QString& path) {
    std::error_code error;
    return std::filesystem::is_symlink(
        std::filesystem::symlink_status(ToFileSystemPath(path), error));
}

bool ReplaceableByFile(const QString& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(ToFileSystemPath(path), error);
    return !error && fs::exists(status) && !fs::is_regular_file(status) &&
           !fs::is_directory(status);
}

QString FindFileIgnoringCase(const QString& folder, const QString& name) {
    if (name.isEmpty()) return QString();
    const QDir dir(folder);
    const QString exact = dir.filePath(name);
    if (QFileInfo(exact).isFile()) return SpelledAsListed(exact);
    QStringList links;
    QStringList candidates = RegularFileNames(folder, &links);
    for (const QString& link : links) {
        if (QFileInfo(dir.filePath(link)).isFile()) candidates.append(link);
    }
    QString found;
    for (const QString& candidate : candidates) {
        if (candidate.compare(name, Qt::CaseInsensitive) != 0) continue;
        const int order = QString::compare(candidate, found, Qt::CaseInsensitive);
        if (found.isEmpty() || order < 0 ||
            (order == 0 && QString::compare(candidate, found, Qt::CaseSensitive) < 0)) {
            found = candidate;
        }
    }
    return found.isEmpty() ? QString() : dir.filePath(found);
}

namespace {

constexpr int kMaxLinks = 40;  // a longer chain is taken for a loop

}  // namespace

bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes) {
    namespace fs = std::filesystem;
    fs::path current = ToFileSystemPath(path);
    for (int links = 0;; ++links) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error))) break;
        // Another user's link is no file of this user's.
        if (links == kMaxLinks || !OwnedByUser(current)) return false;
        const fs::path next = fs::read_symlink(current, error);
        if (error) return false;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return ReadOpenedRegularFile(current, maxBytes, bytes);
}

bool ResolveWriteTarget(const QString& path, QString* target) {
    namespace fs = std::filesystem;
    fs::path current = ToFileSystemPath(path);
    for (int links = 0;; ++links) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(current, error);
        // Another user's link is replaced, not followed: it may lead to any file of this user's.
        if (fs::is_symlink(status) && OwnedByUser(current)) {
            if (links == kMaxLinks) return false;
            const fs::path next = fs::read_symlink(current, error);
            if (error) return false;
            current = next.is_absolute() ? next : current.parent_path() / next;
            continue;
        }
        if (fs::is_symlink(status)) {
            *target = FromFileSystemPath(current);
            return true;
        }
        if (fs::exists(status) && (!fs::is_regular_file(status) || !MayWriteExisting(current)))
            return false;
        *target = FromFileSystemPath(current);
        return true;
    }
}

bool RenameOver(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(ToFileSystemPath(from), ToFileSystemPath(to), error);
    return !error;
}

}  // namespace maplens::platform
