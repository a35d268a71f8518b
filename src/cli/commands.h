// The commands of maplens-scan, each printing its one-line JSON reports through `print` and
// returning the exit status: 0 when every package went well, 1 when any failed.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace maplens::cli {

using PrintLine = std::function<void(const std::string& line)>;

// info FILE...: the scan's findings per package.
int Info(const std::vector<std::string>& files, const PrintLine& print);

// export --out DIR FILE...: PNG screenshots and a JSON summary per package.
int Export(const std::filesystem::path& outDir, const std::vector<std::string>& files,
           const PrintLine& print);

// cache --dir FOLDER FILE...: each package's cache entry, as the program's pipeline writes it,
// whole or not at all. A package whose entry exists (a summary file or a screenshot of its set,
// and no fill of it cut short) is skipped, and what an interrupted fill left beside it removed.
// Entries are staged on every core and moved into place in batches, one flush of the disk for
// each; the reports come in the order of `files`. An entry whose lock another holds beyond the
// wait, or whose lock file is not the user's own, is left alone and reported as an error.
int Cache(const std::filesystem::path& cacheDir, const std::vector<std::string>& files,
          const PrintLine& print);

// gallery --out DIR [--game SYSTEM_FOLDER] FILE...: DIR/index.html, a browsable page of the
// maps with their pictures, read again only where a map is new or changed since the last run.
int Gallery(const std::filesystem::path& outDir, const std::filesystem::path& gameFolder,
            const std::vector<std::string>& files, const PrintLine& print);

// deps [--game SYSTEM_FOLDER] MAP...: what each map needs of the game whose System folder is
// `systemFolder` (none: no game), one line per map; each package of the game is read once. The
// status is 1 when any map cannot be read or is not complete.
int Deps(const std::optional<std::filesystem::path>& systemFolder,
         const std::vector<std::string>& files, const PrintLine& print);

// install PACK [--game SYSTEM_FOLDER] [--dry-run]: the pack's files planned into the game, one
// line per member, a line per map with what it needs once installed, and a summary; copied
// unless `dryRun`. The status is 1 when the pack cannot be read, a member is refused or a file
// conflicts with the game's (nothing is then copied) or fails to be copied.
int Install(const std::filesystem::path& pack, const std::optional<std::filesystem::path>& game,
            bool dryRun, const PrintLine& print);

// thumbnail -s SIZE INPUT OUTPUT: OUTPUT becomes a PNG of the package's first screenshot that
// fits SIZE x SIZE, written whole or not at all; an empty OUTPUT (made by a thumbnail service)
// is filled in place. When the package cannot be read or holds no screenshot, or OUTPUT cannot
// be written, nothing is written and `error` gets one line.
int Thumbnail(int size, const std::string& input, const std::string& output,
              const PrintLine& error);

}  // namespace maplens::cli
