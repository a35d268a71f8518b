// The downloaded maps as a place of the folder panel, and their install from the window: the
// maps of the game's download caches by their real names, the file each name stands for, and the
// steps of PLAY (or of the list's menu) on such a map: the question, the choice to go without a
// package that conflicts, the install and its report. Widget-free: the window answers
// InstallAsker.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "downloads/download_cache.h"
#include "downloads/download_install.h"

namespace maplens {

class DownloadedMaps {
  public:
    // Reads the caches in `folders`, in their order.
    void Read(const std::vector<std::filesystem::path>& folders);

    // The maps (real names ending .ut2) without a problem, in the caches' order; a name given
    // again (in any letter case) is shown once, as its first entry.
    const std::vector<std::string>& Names() const { return names_; }
    // The entry and the cache of the map `name` (in any letter case); nullptr when none.
    const CacheEntry* Entry(std::string_view name) const;
    const DownloadCache* CacheOf(std::string_view name) const;

  private:
    std::vector<DownloadCache> caches_;
    std::vector<std::string> names_;
};

// The window's part in an install: a yes-or-no question, and the report after.
class InstallAsker {
  public:
    virtual ~InstallAsker() = default;
    virtual bool Ask(const std::string& question) = 0;
    virtual void Report(const std::vector<std::string>& lines) = 0;
};

// Installs the downloaded map `name` with what it needs. Each package that conflicts with the
// game's is asked about first (going without it, or not installing the map); then, when
// anything is to be copied and `confirm` is set, InstallQuestion; then the install and its
// report. True when the map is in the game afterwards, installed now or before: PLAY then plays
// it. Nothing is asked or reported when the game has the map and everything it needs already.
bool InstallDownloadedMap(const DownloadedMaps& maps, std::string_view name,
                          GameInstaller& installer, InstallAsker& asker, bool confirm = true);

}  // namespace maplens
