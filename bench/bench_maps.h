// Map packages of real size for the benchmarks of the cache command: sixteen different maps of 3
// to 4 MB drawn by the sample maps' painter. Most hold DXT1 screenshots, one to four, as most of
// the game's maps do; one holds a 16-byte-block screenshot, one a 4-bytes-per-pixel one, and one
// none.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "samples/sample_maps.h"

namespace maplens::bench {

const std::vector<samples::SampleMap>& BenchMaps();

// The package bytes of BenchMaps()[index], 3 to 4 MB.
std::vector<std::uint8_t> BenchPackage(std::size_t index);

// Writes `count` packages into `folder`, the sixteen maps again and again, each copy under a name
// of its own (DM-Bench03-c2.ut2). Their paths; empty, with `error` set, when one could not be
// written.
QStringList WriteBenchMaps(const QString& folder, int count, QString* error);

}  // namespace maplens::bench
