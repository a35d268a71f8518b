// The commands of maplens-scan, each printing its one-line JSON reports through `print` and
// returning the exit status: 0 when every package went well, 1 when any failed.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace maplens::redirect {
struct RedirectOptions;
}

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

// downloads [--game SYSTEM_FOLDER] [--install NAME...] [--dry-run]: the game's download caches
// (see downloads/download_cache.h; `home` is the user's home folder, for a native UT2004's own
// cache), one line per entry with its status against the game, and a line per `.uxx` that
// cache.ini does not name. With names, installs each named map with the packages it needs that
// the cache holds instead, one line per file (on a dry run, what would be done). The status is 1
// on any conflict or failure.
int Downloads(const std::filesystem::path& systemFolder, const std::filesystem::path& home,
              const std::vector<std::string>& install, bool dryRun, const PrintLine& print);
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

// uz2 [-d] [-o DIR] FILE...: each package compressed into FILE.uz2, or with `decompress` each
// FILE.uz2 decompressed into FILE less ".uz2", beside it or in `outDir`; whole or not at all,
// and never over an existing file.
int Uz2(bool decompress, const std::optional<std::filesystem::path>& outDir,
        const std::vector<std::string>& files, const PrintLine& print);

// redirect --game SYSTEM_FOLDER --out DIR [--maps MAP...] [--exclude-from FOLDER_OR_LIST]: the
// redirect folder brought in step with the rotation, a line per package and a summary line.
// The status is 1 when a package is missing, failed or could not be read, or the run could not
// be made.
int Redirect(const redirect::RedirectOptions& options, const PrintLine& print);

}  // namespace maplens::cli
