// Sample map packages for a first start: a few maps with summaries and screenshots drawn here,
// one for each kind of screenshot the scanner knows, so that the list, the summaries and the
// slideshow can be tried on a machine without the game.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cache/block_codec.h"
#include "package/package_scan.h"

namespace maplens::samples {

struct SampleMap {
    const char* fileName;
    const char* title;
    const char* author;
    const char* gameTypeRef;  // the package's game type reference, "XGame.x" and the type
    TextureFormat kind;
    int screenshots;
};

// The sample maps: DXT1 with one screenshot, 16-byte blocks with two, 4 bytes per pixel with
// three, and one without screenshots.
const std::vector<SampleMap>& SampleMaps();

// Screenshot `index` (0-based) of a sample map: 512x256, opaque.
RgbaImage SamplePicture(const SampleMap& map, int index);

// The package bytes of a sample map. With a `size`, as large as the game's own packages (3 to 4
// MB): filler bytes that take part in no signature before, between and after the screenshots
// bring it to that size.
std::vector<std::uint8_t> SamplePackage(const SampleMap& map, std::size_t size = 0);

// Writes every sample map into `folder`; the names written, or an empty list and `error` set.
QStringList WriteSampleMaps(const QString& folder, QString* error);

}  // namespace maplens::samples
