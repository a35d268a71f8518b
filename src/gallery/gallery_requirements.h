// The gallery's one question about what a map needs from the game. A requirements check answers
// it for the game installed in a given folder; without one the page leaves requirements out.
#pragma once

#include <filesystem>
#include <optional>

#include "gallery/gallery_map.h"

namespace maplens::gallery {

class RequirementsProvider {
  public:
    virtual ~RequirementsProvider() = default;
    // The packages `package` needs, the missing ones marked, and whether it was made for a newer
    // game; std::nullopt when that cannot be told (the package could not be read). Called from
    // several threads at once, one package each.
    virtual std::optional<MapRequirements> Requirements(
        const std::filesystem::path& package) const = 0;
};

}  // namespace maplens::gallery
