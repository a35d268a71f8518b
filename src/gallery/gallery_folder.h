// The gallery's folder: index.html, the pictures in pictures/ and the manifest
// maplens-gallery.json, which remembers for each map given what the page shows of it and which
// package file it was made from (a hash of its path, its size and modification time), so that a
// later run reads only the maps that are new or changed.
//
// A run writes in this order: when it has maps to read, the manifest with the stems of the
// pictures to come among its leftovers; the pictures of new and changed maps (each through a
// temporary file renamed into place, then all flushed at once); the manifest; the page; and only
// then deletes the pictures that the page no longer shows. Picture names carry a hash of the
// package's path, size and modification time, so a changed map's new pictures never replace the
// ones the previous page shows: a run killed at any point leaves the previous page working, and
// the next run deletes what it left behind.
//
// Only what runs wrote is deleted: files of the pictures' exact names whose stems the previous
// manifest lists (in its maps or its leftovers), and the temporary files of our writes
// (index.html.XXXXXX, maplens-gallery.json.XXXXXX, STEM_t.png.XXXXXX), each a regular file the
// folder's listing shows, never through a link. Nothing is written through a link either (a link
// in a file's place is replaced), and nothing at all when pictures/ is a link or not the user's,
// or when the folder holds someone else's index.html: one without our kGeneratorTag
// (gallery_page.h) in a folder without a manifest of ours.
//
// Runs into one folder take turns, each holding the lock of maplens-gallery.lock in it (the file
// goes with the last of them): a run reads the manifest the one before it wrote, and none deletes
// pictures that another's page is about to name. A run that cannot hold the lock writes nothing.
#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gallery/gallery_map.h"

namespace maplens::gallery {

inline constexpr char kPageName[] = "index.html";
inline constexpr char kManifestName[] = "maplens-gallery.json";
inline constexpr char kPictureFolder[] = "pictures";
inline constexpr char kLockName[] = "maplens-gallery.lock";  // its key is its name too

// One map of the manifest: the package it was made from, and its card.
struct ManifestEntry {
    std::string path;  // SourceKey of the package's absolute path
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // modification time, in the file system clock's ticks
    GalleryMap map;
};

struct Manifest {
    // A manifest of a gallery run is in the folder (of this version or another): the folder is
    // a gallery's, and its page may be replaced.
    bool found = false;
    std::string gameFolder;  // SourceKey of the game folder the requirements were checked against
    std::vector<ManifestEntry> entries;
    // Picture stems of runs before whose pictures no map names: those of maps that left the page
    // or failed, and those a run cut short was writing. The next run deletes their files.
    std::vector<std::string> leftovers;
};

// The manifest in `folder`, read as a regular file only (not through a link, not waiting on a
// pipe, up to a size no manifest of ours reaches). Its maps and leftovers are empty when there is
// none, when it is of another version, or when it cannot be read (every map is then read again);
// a map whose pictures are not of its own stem's names is left out and read again.
Manifest ReadManifest(const QString& folder);

// Writes the manifest into `folder`, whole or not at all.
bool WriteManifest(const QString& folder, const Manifest& manifest);

// What the manifest keeps of a path: a hash of its bytes, in hexadecimal digits. The folder goes
// onto web servers, where the paths of the machine that wrote it are nobody's business.
std::string SourceKey(const std::string& path);

// The stem of a map's picture names: 16 hexadecimal digits of a hash of the package's path, size
// and modification time. Its pictures are STEM_t.png (the card's) and STEM_N.png.
std::string PictureStem(const std::string& path, std::uint64_t size, std::int64_t modified);

// True for the names of the pictures a gallery run writes: STEM_t.png and STEM_N.png, nothing
// before or after them.
bool IsGalleryPictureName(const QString& name);

// The stem of the picture name `name`; empty when it is no picture name.
QString PictureNameStem(const QString& name);

// True for the temporary files that our whole-or-nothing writes make beside their targets (the
// target's name, a dot and six lower-case letters or digits; see WriteFileAtomically), which a
// run killed during a write leaves behind: in the folder, those of the page and the manifest;
// in pictures/, those of a picture name.
bool IsFolderTemporaryName(const QString& name);
bool IsPictureTemporaryName(const QString& name);

}  // namespace maplens::gallery
