// The one-line JSON reports of the command-line tool. Their fields and order are stable: users'
// scripts read them.
#pragma once

#include <string>
#include <string_view>

#include "package/map_requirements.h"
#include "package/package_scan.h"

namespace maplens::cli {

// {"file": ..., "title": ..., "author": ..., "gameType": ..., "textureFormat": N,
//  "textureOffsets": [...]}; the three texts decoded from Windows-1250.
std::string ScanReport(std::string_view file, const PackageScan& scan);

// {"file": ..., "version": N, "gameVersion": N or null, "newerThanGame": B, "needs": [{"package":
//  ..., "file": ... or null, "missing": [...]}, ...], "complete": B}; the package and object
// names as the check decoded them from Windows-1250. A package whose file could not be read adds
// "error": ... after its "missing".
std::string RequirementsReport(std::string_view file, const MapRequirements& requirements);

// {"file": ..., "error": ...}
std::string ErrorReport(std::string_view file, std::string_view error);

// A JSON string literal of UTF-8 text; invalid UTF-8 sequences become U+FFFD.
std::string JsonString(std::string_view utf8);

}  // namespace maplens::cli
