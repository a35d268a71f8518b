// A server's redirect folder: the compressed packages NAME.ext.uz2 that players download, the
// manifest maplens-redirect.json, which remembers for each file a run wrote the package it was
// made from (a hash of its path, its size and modification time), and the lock
// maplens-redirect.lock.
//
// A run writes in this order: when it has packages to compress, the manifest with their names
// among its pending files; each new or changed package's file (through a temporary file renamed
// into place); one flush of them all; then deletes the files of packages no longer needed; and
// last the manifest of what the folder now holds. A run killed at any point leaves every file
// whole (the previous one, or the new one), and each file it may have written named in the
// manifest, so that the next run writes or deletes it again.
//
// Only what runs wrote is deleted or replaced: files whose names the previous manifest lists (in
// its files or its pending ones), and the temporary files of our writes beside them
// (NAME.XXXXXX), each a regular file the folder's listing shows, never through a link. A name
// the manifest holds that is no plain file name of a compressed package (a folder in it, "..",
// another ending) is not ours and not followed. A file of a package's name that no run wrote is
// left alone, and that package reported as failed.
//
// Runs into one folder take turns, each holding the lock of maplens-redirect.lock: a run reads
// the manifest the one before it wrote, and none deletes a file another is about to name.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace maplens::redirect {

inline constexpr char kManifestName[] = "maplens-redirect.json";
inline constexpr char kLockName[] = "maplens-redirect.lock";  // its key is its name too
inline constexpr char kCompressedSuffix[] = ".uz2";

// One file of the manifest: the package it was made from and what was written.
struct ManifestFile {
    std::string name;    // NAME.ext.uz2, in the folder itself
    std::string source;  // SourceKey of the package's path
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // modification time, in the file system clock's ticks
    std::uint64_t written = 0;  // the size of the compressed file
};

struct Manifest {
    bool found = false;  // a manifest of ours (of this version or another) is in the folder
    std::vector<ManifestFile> files;
    // Names a run was about to write when it was cut short: ours to replace or delete.
    std::vector<std::string> pending;
};

// The manifest in `folder`, read as a regular file only (not through a link, not waiting on a
// pipe, up to a size no manifest of ours reaches). Files and pending names are empty when there
// is none or it cannot be read; an entry whose name IsCompressedFileName refuses is left out.
Manifest ReadManifest(const QString& folder);

// Writes the manifest into `folder`, whole or not at all, and flushed.
bool WriteManifest(const QString& folder, const Manifest& manifest);

// True for the plain name of a compressed package: no folder part (neither slash nor backslash),
// not "." or "..", no control character or colon, something before ".uz2" at its end.
bool IsCompressedFileName(const std::string& name);

// True when `name` is the temporary file of a whole-or-nothing write of `target` (its name, a
// dot and six lower-case letters or digits; see WriteFileAtomically).
bool IsTemporaryOf(const QString& name, const QString& target);

// What the manifest keeps of a path: a hash of its bytes, in hexadecimal digits. The manifest
// goes onto web servers, where the paths of the machine that wrote it are nobody's business.
std::string SourceKey(const std::string& path);

}  // namespace maplens::redirect
