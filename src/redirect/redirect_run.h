// One run of a server's redirect: the packages the rotation needs compressed into the redirect
// folder (redirect_folder.h says in which order and what it may delete), each only when it is
// new or changed since the run that wrote it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace maplens::redirect {

struct RedirectOptions {
    std::filesystem::path systemFolder;  // the game's System folder
    std::filesystem::path outDir;
    std::vector<std::string> maps;  // empty: the rotation of the game's map lists, else all maps
    // A clean installation's folder, or a file of package names: packages every player has.
    std::optional<std::filesystem::path> excludeFrom;
    unsigned threads = 0;  // compressing threads; 0: one per core
    // How long a run waits for another run into the folder to end. A run that compresses
    // gigabytes takes minutes: the next one waits that long rather than give up after the few
    // seconds a gallery's run takes.
    std::chrono::milliseconds turnWait = std::chrono::minutes(30);
};

// What became of one package. The packages of the redirect come in the order of their names,
// then the files removed, then the packages missing.
struct PackageOutcome {
    enum class Kind {
        Written,    // compressed into `file`
        Unchanged,  // `file` was made from the package as it is
        Removed,    // no longer needed: `file`, written by an earlier run, was deleted
        Missing,    // needed by `neededBy` (none: a map of the rotation), and the game lacks it
        Failed,     // `error` says why; a previous file of it stays as it was
    };
    Kind kind = Kind::Written;
    std::string package;                // the package's file name (its name alone when missing)
    std::string file;                   // the compressed file's name in the folder
    std::uint64_t bytes = 0;            // Written: the package's size
    std::uint64_t compressedBytes = 0;  // Written: the compressed file's
    std::vector<std::string> neededBy;
    // Written and Unchanged: why the package's own needs could not be followed, when they could
    // not (its tables cannot be read); Failed: why it failed.
    std::string error;
};

struct RedirectSummary {
    std::size_t maps = 0;
    std::size_t packages = 0;  // that the redirect holds
    std::size_t written = 0, unchanged = 0, removed = 0, missing = 0, failed = 0;
    std::size_t unreadable = 0;                    // packages whose needs could not be followed
    std::uint64_t bytes = 0, compressedBytes = 0;  // of the packages written
};

// Brings `options.outDir` in step with what the rotation needs, reporting each package through
// `report`. False, with `error` set, when the run could not start or its manifest could not be
// written (the folder then holds the previous redirect, whole, and perhaps some new files its
// manifest names); a package that failed alone does not make it false.
bool WriteRedirect(const RedirectOptions& options,
                   const std::function<void(const PackageOutcome&)>& report,
                   RedirectSummary* summary, std::string* error);

}  // namespace maplens::redirect
