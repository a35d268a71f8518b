// Files through the system's own calls: paths between Qt and the standard library in the
// system's file name encoding, the regular files of a folder, and the handful of calls the
// whole-or-nothing writer needs so that every write's result and the flush's are seen (a buffered
// stream reports a failed write only later, if at all).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace maplens::platform {

// `path` as the standard library takes it, and back.
std::filesystem::path ToFileSystemPath(const QString& path);
QString FromFileSystemPath(const std::filesystem::path& path);

// Names (no folder) of the regular files directly in `folder`, in the order the system lists
// them; symbolic links are left out, whatever they lead to, and their names go to `links` when
// it is given. One pass over the folder, without a look at each file where the listing already
// tells its type.
QStringList RegularFileNames(const QString& folder, QStringList* links = nullptr);
// How many folders RegularFileNames has listed on the calling thread so far: what a step costs
// in a large folder, where each listing reads every name.
std::uint64_t FolderListings();

// True when `path` itself (a link is not followed) belongs to the user the program runs as. On
// Windows, where a folder made on the user's disk is the user's, always true.
bool OwnedByUser(const QString& path);
// True when `path` itself (a link is not followed) belongs to the user the program runs as; on
// Windows always, where what stands on the user's disk is the user's.
bool OwnedByUser(const std::filesystem::path& path);
// True when `path` is a symbolic link (dangling or not).
bool IsSymbolicLink(const QString& path);
// True when `path` is a symbolic link or a special file (a pipe, a socket, a device): no regular
// file and no folder, something a file renamed over its name replaces.
bool ReplaceableByFile(const QString& path);

// The file `name` in `folder`, found as a case-blind system finds it on every system: the file
// of that very name when there is one, else the first, in ascending order ignoring case, of the
// folder's files (or links to files) whose names differ from it only in letter case. Spelled as
// the folder lists it; empty when there is none.
QString FindFileIgnoringCase(const QString& folder, const QString& name);

// Reads at most `maxBytes` of the file `path` into `bytes`, when it is a regular file: anything
// else (a pipe, a device, a folder) is opened without waiting for a writer and read as no file.
// A symbolic link is followed only when the user running the program owns it (and every further
// link of its chain). False when there is no such file to read.
bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes);

// `path` with its last part spelled as the folder lists it, where a name also finds the file in
// other letter case (Windows); `path` itself elsewhere, or when nothing is there.
QString SpelledAsListed(const QString& path);

// The file that a write replacing `path` must replace: the file a symbolic link at `path` leads
// to (through a chain of links, each relative to its own folder), else `path` itself; the file
// need not exist. Only links that belong to the user running the program are followed: a link
// made by anyone else is itself the target, which the write replaces by a file. False when that
// file exists and may not be written (a read-only file, or no regular file), or when the links go
// round in a loop: the write must then leave it alone.
bool ResolveWriteTarget(const QString& path, QString* target);

// Why no file can be made in `folder` (made first, with the folders above it, when it is
// missing), in the system's words; empty when a file can be made there. Tried with a file made
// and removed again.
QString FolderWriteProblem(const QString& folder);

// A file open for writing; kNoFile when none.
using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;

// Creates `path` for writing; fails when it exists (`exists` then true) or cannot be made.
FileHandle CreateNewFile(const QString& path, bool* exists);
// Opens `path` for writing in place when it is an existing regular file that holds no bytes;
// kNoFile otherwise.
FileHandle OpenEmptyFile(const QString& path);
// Cuts the file back to no bytes.
bool EmptyFile(FileHandle file);
// Writes up to `count` bytes; the number written, 0 or less on a failure (a full disk).
long long WriteToFile(FileHandle file, const char* data, std::size_t count);
// Waits until the file's data is on the disk.
bool SyncFile(FileHandle file);
// Begins writing the file's data to the disk without waiting for it, where the system can: a
// later flush of many files (SyncFiles) then finds little left to write.
void StartWritingToDisk(FileHandle file);
// Closes the file; some file systems report a failed write only here.
bool CloseFile(FileHandle file);
// Gives `file` the permissions of the existing file `model`; nothing when there is none.
void CopyPermissions(FileHandle file, const QString& model);
// Opens the regular file `path` for reading: not through a symbolic link, and without waiting
// for a writer (a pipe, a device or a folder is refused); kNoFile otherwise.
FileHandle OpenRegularFileForReading(const QString& path);
// Reads up to `count` bytes; the number read, 0 at the end of the file, less than 0 on a failure.
long long ReadFromFile(FileHandle file, char* data, std::size_t count);
// Gives the file `from` the name `to` in one step when nothing has that name yet. False, with
// `from` left as it is and whatever has the name untouched, when the name is taken (`taken` then
// true) or the move fails.
bool RenameToNewName(const QString& from, const QString& to, bool* taken);
// Renames `from` over `to`, replacing it in one step. (Not named ReplaceFile: windows.h makes
// that name a macro.)
bool RenameOver(const QString& from, const QString& to);
// Deletes the file `path`, ignoring every failure.
void RemoveFile(const QString& path);

// Waits until the data of the files `paths` (all in `folder`, written and closed) is on the disk:
// with one flush of the folder's whole file system where the system offers one, so that a batch
// of files costs one wait instead of one each; else file by file. False when any flush failed.
bool SyncFiles(const QString& folder, const QStringList& paths);
// Waits until the names made, moved and deleted in `folder` so far are on the disk, so that a
// power loss keeps every move made before the call whenever it keeps one made after it.
bool SyncFolder(const QString& folder);

// Makes room for `count` open files in the process's table of them at once, so that the table
// does not grow file by file later: on Linux each growth while several threads run waits for
// every processor to pass a quiet point, some milliseconds each, while the threads opening
// files wait too. To be called before the threads start. Returns how many files the process may
// have open, `count` at most: fewer where the user's limit is lower.
int ReserveOpenFiles(int count);

}  // namespace maplens::platform
