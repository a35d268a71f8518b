// A literal, slow transcription of the scanner's steps, kept as the reference that the fast
// scanner is compared with. Every search walks the data from its start position byte by byte;
// nothing is remembered between searches.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "package/package_scan.h"

namespace maplens::reference {

SummaryResult ReadMapSummary(std::span<const std::uint8_t> data, std::string_view fileName);

void LocateScreenshotTextures(std::span<const std::uint8_t> data,
                              std::optional<std::size_t> searchStart, TextureFormat& format,
                              TextureOffsets& offsets);

}  // namespace maplens::reference
