// The gallery's folder: index.html, the pictures in pictures/ and the manifest
// maplens-gallery.json, which remembers for each map given what the page shows of it and which
// package file it was made from (a hash of its path, its size and modification time), so that a
// later run reads only the maps that are new or changed.
//
// A run writes in this order: the pictures of new and changed maps (each through a temporary file
// renamed into place, then all flushed at once), the manifest, the page, and only then deletes
// the pictures that the page no longer shows. Picture names carry a hash of the package's path,
// size and modification time, so a changed map's new pictures never replace the ones the
// previous page shows: a run killed at any point leaves the previous page working, and the next
// run deletes what it left behind. Runs into one folder take turns, each holding the lock of
// maplens-gallery.lock in it (the file goes with the last of them): a run reads the manifest the
// one before it wrote, and none deletes pictures that another's page is about to name.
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
    std::string gameFolder;  // SourceKey of the game folder the requirements were checked against
    std::vector<ManifestEntry> entries;
};

// The manifest in `folder`; an empty one when there is none or it cannot be read (every map is
// then read again).
Manifest ReadManifest(const QString& folder);

// Writes the manifest into `folder`, whole or not at all.
bool WriteManifest(const QString& folder, const Manifest& manifest);

// What the manifest keeps of a path: a hash of its bytes, in hexadecimal digits. The folder goes
// onto web servers, where the paths of the machine that wrote it are nobody's business.
std::string SourceKey(const std::string& path);

// The stem of a map's picture names: 16 hexadecimal digits of a hash of the package's path, size
// and modification time. Its pictures are STEM_t.png (the card's) and STEM_N.png.
std::string PictureStem(const std::string& path, std::uint64_t size, std::int64_t modified);

// True for names that a gallery run writes into the picture folder (and the temporary files of
// its writes), which a later run may delete when no page shows them.
bool IsGalleryPictureName(const QString& name);

}  // namespace maplens::gallery
