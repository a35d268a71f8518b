// maplens-scan gallery: a browsable page of a collection of maps, written into a folder of its
// own (see gallery_folder.h for what the folder holds and the order of its writes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gallery/gallery_requirements.h"

namespace maplens::gallery {

struct GalleryOptions {
    std::filesystem::path outDir;
    // The game's System folder the maps' requirements are checked against; empty: none given.
    std::filesystem::path gameFolder;
    // The requirements check; without one the page shows no requirements.
    const RequirementsProvider* requirements = nullptr;
    // Threads that read the packages; 0: one per core, up to 8.
    unsigned threads = 0;
};

// What became of one map given.
struct MapOutcome {
    enum class Kind { Written, Unchanged, Failed };
    std::string file;  // as given
    Kind kind = Kind::Failed;
    std::vector<std::string> written;  // the pictures written, relative to the folder
    std::string error;
};

// Writes the gallery of `maps` into `options.outDir`: the maps that are new or changed (size or
// modification time) since the folder's last run are read and their pictures written; the others
// are taken from the manifest; maps no longer given leave the page, and their pictures are
// deleted. `report` hears of each map given, in their order, once the page is written.
// A map that cannot be read, or whose pictures cannot be written, is reported as failed and has
// no card. False, with `error` set, when the folder, the manifest or the page could not be
// written; the previous page then stays as it was. False before anything is written or deleted
// when the folder's lock cannot be held, its index.html is someone else's, or its pictures/ is a
// link or not the user's (gallery_folder.h).
bool WriteGallery(const GalleryOptions& options, const std::vector<std::filesystem::path>& maps,
                  const std::function<void(const MapOutcome&)>& report, std::string* error);

// How many times the runs on the calling thread have flushed the pictures they wrote to disk (once
// a run, before its manifest, when it wrote any): what a test sees of a flush.
std::uint64_t PictureFlushes();

}  // namespace maplens::gallery
