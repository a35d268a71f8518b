// maplens-scan: the package scanner for scripts and server admins.
#include <QCoreApplication>
#include <QDir>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "launch/program_folders.h"
#include "redirect/redirect_run.h"

namespace {

// Turns a command line into one call of a maplens::cli command and hands that command's result
// back as the exit status. main takes the first argument as the command's name and either calls
// the command itself or passes the remaining arguments to a function of the same name here, which
// sorts options from files. Arguments that fit no accepted form end in Usage with status 2, before
// a command is started. Reports travel back through PrintLine to stdout, except that thumbnail
// gets PrintError and so speaks only on stderr. Where no game is named, most commands that need
// one ask GameInUse for it.
constexpr std::string_view kUsage =
    "Usage:\n"
    "  maplens-scan info FILE...\n"
    "      Prints one JSON object per line and file: the map's title, author and game type\n"
    "      (as UTF-8), the kind of its screenshots (textureFormat: 0 none, 1 DXT1, 3 16-byte\n"
    "      blocks, 4 four bytes per pixel) and the offsets of their pixel data:\n"
    "      {\"file\": ..., \"title\": ..., \"author\": ..., \"gameType\": ...,\n"
    "       \"textureFormat\": N, \"textureOffsets\": [...]}\n"
    "      A file that cannot be read gives {\"file\": ..., \"error\": ...} on its line.\n"
    "      A redirect's compressed package (NAME.ut2.uz2) is read as the package it holds; so\n"
    "      it is by export, thumbnail and deps.\n"
    "  maplens-scan export --out DIR FILE...\n"
    "      Writes into DIR, for each package, MAP_N.png for each screenshot N (0, 1, ...; the\n"
    "      512x256 top level, decoded) and MAP.json with the object that info prints; MAP is\n"
    "      the package's file name less its extension, as in the program's cache. Prints\n"
    "      {\"file\": ..., \"written\": [...]} per package, or {\"file\": ..., \"error\": ...}.\n"
    "  maplens-scan cache --dir FOLDER FILE...\n"
    "      Fills FOLDER with each package's screenshot cache entry, exactly as the program does\n"
    "      when a map is first selected: MAP_N.dds for each screenshot N (DXT1 textures;\n"
    "      screenshots numbered 10 and above are written but never shown) and the summary file\n"
    "      MAP.inf (title, author and game type as the package holds them). Point it at the\n"
    "      MapsDDS folder beside the program, and the program shows those maps without\n"
    "      scanning them. A package whose entry exists (its summary file or any screenshot of\n"
    "      its set) is skipped. Each entry is written whole or not at all: its files are\n"
    "      staged as NAME.part and moved into place together, so a run that is killed or\n"
    "      runs out of disk leaves no cut-short entry, and the next run writes it again and\n"
    "      removes what was left. The packages are read on every core; the files are flushed\n"
    "      to disk once per batch. Prints per package {\"file\": ..., \"written\": [...]},\n"
    "      {\"file\": ..., \"cached\": true} or {\"file\": ..., \"error\": ...}.\n"
    "  maplens-scan gallery --out DIR [--game SYSTEM_FOLDER] FILE...\n"
    "      Writes DIR/index.html, a page of the maps for a web site or a USB stick: a card per\n"
    "      map with its first screenshot, title, author, game type, file name and size, a\n"
    "      search field, a game type filter and sorting; a card opens all its screenshots\n"
    "      large. The pictures go into DIR/pictures as PNG files; the page needs no server\n"
    "      and nothing from the network. Run again, it reads only the maps that are new or\n"
    "      changed (size or modification time) and removes the maps no longer given; the\n"
    "      previous page keeps working until the new one is written whole. SYSTEM_FOLDER is\n"
    "      either game's System folder the maps' requirements are checked against (by default\n"
    "      the game in use, the one PLAY starts). Prints per map {\"file\": ..., \"written\":\n"
    "      [...]}, {\"file\": ..., \"unchanged\": true} or {\"file\": ..., \"error\": ...}.\n"
    "  maplens-scan thumbnail -s SIZE INPUT OUTPUT\n"
    "      Writes OUTPUT, a PNG of the first screenshot of the package INPUT scaled down to\n"
    "      fit SIZE x SIZE pixels with its 2:1 shape kept (never enlarged: 512x256 at most),\n"
    "      for the thumbnails of file managers. A package that cannot be read or holds no\n"
    "      screenshot writes nothing and gives one line on stderr. OUTPUT is written whole\n"
    "      or not at all; an empty OUTPUT, as thumbnail services make it, is filled in place.\n"
    "  maplens-scan deps [--game SYSTEM_FOLDER] MAP...\n"
    "      Prints one JSON object per line and map: which packages the map needs, where the\n"
    "      game has them and which of the objects the map takes from them they lack, and\n"
    "      whether the game is new enough to load the map (its file version against that of\n"
    "      the game's System/Engine.u):\n"
    "      {\"file\": ..., \"version\": N, \"gameVersion\": N or null, \"newerThanGame\": B,\n"
    "       \"needs\": [{\"package\": ..., \"file\": ... or null, \"missing\": [...]}, ...],\n"
    "       \"complete\": B}\n"
    "      needs is sorted by package name in any letter case; missing names each object a\n"
    "      found package lacks as \"Class Package.Group.Name\". A package whose file cannot be\n"
    "      read lacks every object the map takes from it, and its entry ends with \"error\":\n"
    "      ... saying why. Packages are looked for as the game looks for them: in the Paths=\n"
    "      of the [Core.System] section of its System/UT2003.ini (UT2004.ini for UT2004), or\n"
    "      in its usual folders. complete is true when every package is found, none lacks\n"
    "      anything and the map is not newer than the game. SYSTEM_FOLDER is either game's\n"
    "      System folder (the folder of ut2003.exe or UT2004.exe); by default the game in use,\n"
    "      the one PLAY starts. Without a game, no package is found. A map that cannot be read\n"
    "      gives {\"file\": ..., \"error\": ...}; the exit status is 1 when any map is not\n"
    "      complete.\n"
    "  maplens-scan downloads [--game SYSTEM_FOLDER] [--install NAME...] [--dry-run]\n"
    "      Lists what the game downloaded from servers: its Cache folder (CachePath= of the\n"
    "      [Core.System] section of its ini file, by default ../Cache from the System folder)\n"
    "      and a native UT2004's ~/.ut2004/Cache. One JSON object per line and entry of\n"
    "      Cache/cache.ini:\n"
    "      {\"key\": ..., \"file\": ... or null, \"name\": ..., \"type\": ..., \"guid\": ... or "
    "null,\n"
    "       \"status\": ..., \"installedAs\": ... or null, \"cache\": ...}\n"
    "      name is the real name (DM-Foo.ut2), type what its extension says (map, code,\n"
    "      textures, sounds, music, static meshes, animations, texts, other), guid the one in\n"
    "      the package's header. status is new (the game lacks it), installed (the game has\n"
    "      it with the same GUID: installedAs), conflict (the game has another version of it:\n"
    "      installedAs), missing-file, guid-differs (the file holds another package than its\n"
    "      key names), not-a-file (a link or a pipe, never opened), unreadable, or refused (a\n"
    "      name that is no plain file name, or a key that is no GUID); a \"reason\" follows\n"
    "      where there is one. A .uxx file that cache.ini does not name gives {\"file\": ...,\n"
    "      \"status\": \"unnamed\", \"cache\": ...}. Nothing in the cache is ever changed.\n"
    "      --install NAME... installs each named map (its real name, DM-Foo.ut2) with the\n"
    "      packages it needs that the cache holds, each into the first folder of the game's\n"
    "      Paths= that takes its kind, under its real name, and prints one line per file:\n"
    "      {\"install\": MAP, \"file\": ..., \"status\": ..., \"to\": ...}, status copied,\n"
    "      installed, conflict, failed, refused, skipped or not-copied, with a \"reason\".\n"
    "      A file already there is never replaced: another version of a package is a\n"
    "      conflict, and the map is then not installed. Each file is copied whole or not at\n"
    "      all. --dry-run prints the plan (status new, installed, conflict, ...) and copies\n"
    "      nothing. The exit status is 1 on any conflict or failure.\n"
    "  maplens-scan uz2 [-d] [-o DIR] FILE...\n"
    "      Compresses each package FILE into FILE.uz2, the file a server's redirect offers\n"
    "      players to download, or with -d decompresses each FILE.uz2 back into FILE; beside\n"
    "      it, or in DIR. Each file is written whole or not at all, and never in the place of\n"
    "      a file, not even of one that appears while it is written. Prints {\"file\": ...,\n"
    "      \"written\": ..., \"bytes\": N} per file, or {\"file\": ..., \"error\": ...}.\n"
    "  maplens-scan redirect --game SYSTEM_FOLDER --out DIR [--maps MAP...] [--exclude-from FROM]\n"
    "      Brings DIR, a server's redirect folder, in step with the maps the server runs:\n"
    "      the MAPs given, else those of the map lists in the game's ini file (Maps= lines\n"
    "      of sections named ...MapList...), else every map of the game. Each map and every\n"
    "      package it needs (followed through packages that need packages) is compressed as\n"
    "      DIR/NAME.ext.uz2, less the packages every player has: FROM, a clean\n"
    "      installation's folder, or a file of package names, one a line. Run again, it\n"
    "      compresses only packages that are new or changed (size or modification time) and\n"
    "      removes the files of packages no longer needed; it deletes or replaces only files\n"
    "      its manifest DIR/maplens-redirect.json says a run wrote. Prints per package\n"
    "      {\"package\": ..., \"written\": ..., \"bytes\": N, \"compressedBytes\": N},\n"
    "      {\"package\": ..., \"unchanged\": ...}, {\"package\": ..., \"removed\": ...},\n"
    "      {\"package\": ..., \"missing\": true, \"neededBy\": [...]} or {\"package\": ...,\n"
    "      \"error\": ...}, then {\"summary\": {...}}; the exit status is 1 when a package is\n"
    "      missing or failed.\n"
    "  maplens-scan install PACK [--game SYSTEM_FOLDER] [--dry-run]\n"
    "      Installs a pack, a download as players find it (.zip, .7z, .rar, the engine's own\n"
    "      installers .umod, .ut2mod and .ut4mod, or a redirect's .uz2), into the game: each file\n"
    "      into the folder where the game finds files of its kind, whatever folder it had in the\n"
    "      pack, copied whole or not at all and never over a file that is there. The pack is read\n"
    "      without unpacking it to disk. Prints the plan, one line per member:\n"
    "      {\"member\": ..., \"file\": ..., \"state\": \"new\" | \"installed\" | \"conflict\" | \"skipped\" |\n"
    "       \"refused\", \"destination\": ... or null, \"outcome\": ..., \"reason\": ...}\n"
    "      (installed: the game has the same package by its GUID, or the same bytes; conflict: the\n"
    "      game has another file of its name; skipped: not for the game, such as a readme;\n"
    "      refused: an unsafe name, a link, an encrypted or oversized member; outcome, unless\n"
    "      --dry-run: copied, installed, skipped, refused, conflict, failed or not-copied), then per\n"
    "      map what it needs once installed, counting the pack's own packages:\n"
    "      {\"map\": ..., \"needs\": \"complete\" | \"partly missing\" | \"missing\", \"packages\": [{\"package\":\n"
    "       ..., \"in\": \"game\" | \"pack\" | null, \"missing\": [...]}, ...], \"newerThanGame\": B}\n"
    "      and a summary {\"pack\": ..., \"new\": N, \"installed\": N, \"conflicts\": N, \"skipped\": N,\n"
    "      \"refused\": N, \"dryRun\": B, \"copied\": N, \"failed\": N}. With a conflict nothing is copied;\n"
    "      --dry-run copies nothing. SYSTEM_FOLDER as for deps, by default the game in use. The exit\n"
    "      status is 1 when the pack cannot be read, a member is refused, a file conflicts or a copy\n"
    "      fails.\n"
    "  maplens-scan --help\n"
    "      Shows this text.\n"
    "\n"
    "Exit status: 0 when every file went well, 1 when any file failed (could not be read or\n"
    "written, has no screenshot for thumbnail, is not complete for deps, or a package is\n"
    "missing for redirect), 2 for a usage error.\n";

// Each line goes out whole as it is made: a reader of the output sees every map's line as soon
// as it is done, and a run that ends early leaves no line cut short.
// The game in use: the folder chosen in the window of this copy of the program, else the
// installed game's; empty without a game. The program's own folder is asked of the system (Qt
// reads it from the running process, not from the name it was started by).
std::u16string GameInUse() {
    // QCoreApplication takes argc by reference and keeps using argv, so both must outlive it.
    // Declared before `app`, they are destroyed after it.
    int argc = 1;
    char name[] = "maplens-scan";
    char* argv[] = {name, nullptr};
    // applicationDirPath needs an application object to exist. This one lives only for the length
    // of the call, so it is gone again before the command itself starts.
    const QCoreApplication app(argc, argv);
    // The result is copied into a string of its own before `app` is destroyed. UTF-16 goes into a
    // std::filesystem::path as Unicode, so the folder's name does not pass through a narrow
    // encoding.
    return maplens::GameInUseSystemFolder(QCoreApplication::applicationDirPath()).toStdU16String();
}

// Writes by length, so the line is not interpreted as a format. The text, the line end and the
// flush are separate calls, so lines stay whole only while one thread prints at a time; Info keeps
// to that by printing from its calling thread and not from its workers.
void PrintLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Into a pipe or a file, stdout is normally buffered in full. Without the flush a script
    // reading along would get the lines in late blocks, and a killed run would lose those still
    // held.
    std::fflush(stdout);
}

// Given to Thumbnail as its `error`, which leaves stdout empty for that command. There is no flush
// as in PrintLine, because stderr is not fully buffered to begin with.
void PrintError(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

// A thumbnail size: a positive whole number in plain digits.
bool ReadSize(const std::string& text, int* size) {
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and accepts no plus sign, and it stores a value only when the
    // number fits an int. "256px" stores 256 and stops at the "p", so *size may have changed even
    // when the result is false; use it only after true.
    const auto [stop, error] = std::from_chars(text.data(), end, *size);
    // The test for an empty text must come before front(), which is undefined on an empty string.
    // `stop == end` refuses anything after the digits, as in "256px", and the error code refuses a
    // number too large for an int.
    return !text.empty() && text.front() != '-' && error == std::errc() && stop == end &&
           *size >= 1;
}

// Hands `status` straight back so that a caller can print the text and leave in one return
// statement. Asked-for help goes to stdout with 0, where it can be piped; a usage error goes to
// stderr with 2, which keeps it out of the reports and apart from the 1 of a failed file.
int Usage(std::FILE* to, int status) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), to);
    return status;
}

// gallery --out DIR [--game SYSTEM_FOLDER] FILE..., the options in either order.
int Gallery(const std::vector<std::string>& args) {
    // An empty path doubles as the mark of an option not given yet, so no separate flags are kept
    // for the two folders.
    std::filesystem::path outDir, gameFolder;
    std::size_t i = 0;
    // Options are read in pairs, and `i + 1 < args.size()` guarantees that the value exists. For
    // "--out D --game G a.ut2 b.ut2", i goes 0, 2, 4 and stops at a.ut2, so the maps start at 4.
    // For "--out D" alone, i ends at 2, the size of the list, and the check below the loop refuses
    // it.
    for (; i + 1 < args.size(); i += 2) {
        if (args[i] == "--out" && outDir.empty()) {
            outDir = args[i + 1];
        } else if (args[i] == "--game" && gameFolder.empty()) {
            gameFolder = args[i + 1];
        } else {
            // The first word that is no acceptable option ends the options, and everything from it
            // on counts as a map. A repeated --out also lands here and leaves i pointing at it,
            // which is how the check after the loop recognises it.
            break;
        }
    }
    // An option without its folder, or given twice, is no map.
    if (outDir.empty() || i >= args.size() || args[i] == "--out" || args[i] == "--game")
        return Usage(stderr, 2);
    // Without --game, the maps are checked against the game PLAY would start, when there is one.
    if (gameFolder.empty()) gameFolder = GameInUse();
    // The full qualification matters: a plain Gallery would name this function. Likewise PrintLine
    // is here the function above, which converts to the std::function type that has the same name
    // in maplens::cli.
    return maplens::cli::Gallery(
        outDir, gameFolder,
        std::vector<std::string>(args.begin() + static_cast<long>(i), args.end()), PrintLine);
}

// downloads [--game SYSTEM_FOLDER] [--install NAME...] [--dry-run], the options in any order;
// the names run up to the next option.
int Downloads(const std::vector<std::string>& args) {
    std::filesystem::path game;
    // Each option has its own flag, so a repeat falls through to the usage error. With
    // `gameGiven`, even an empty folder name counts as given and does not bring in the game in
    // use, unlike in Gallery, where an empty path means not given.
    bool gameGiven = false, dryRun = false, installing = false;
    std::vector<std::string> names;
    // This command has no free-standing arguments: a word that is neither an option nor the value
    // of one is a usage error, wherever it stands.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--game" && !gameGiven && i + 1 < args.size()) {
            game = args[++i];
            gameGiven = true;
        } else if (args[i] == "--dry-run" && !dryRun) {
            dryRun = true;
        } else if (args[i] == "--install" && !installing) {
            installing = true;
            // i is left on the last name taken, so the loop's own ++i moves on to the next option.
            // For "--install A B --dry-run", i goes from 0 to 2 here and the next round reads
            // --dry-run at 3. A name beginning with "--" cannot be given.
            while (i + 1 < args.size() && !args[i + 1].starts_with("--"))
                names.push_back(args[++i]);
        } else {
            return Usage(stderr, 2);
        }
    }
    // Without names the command lists the caches, so --install with none must be refused here or
    // it would quietly turn into a listing. A dry run has a meaning only for an installation,
    // since a listing copies nothing.
    if ((installing && names.empty()) || (dryRun && !installing)) return Usage(stderr, 2);
    // Asked only after the arguments have proved valid, so a usage error does not cost the search
    // for a game. The result may be empty when there is none, and is passed on as an empty path.
    if (!gameGiven) game = GameInUse();
    // An empty `names` selects the listing and a filled one the installation; there is no separate
    // switch for it in the call.
    return maplens::cli::Downloads(game, QDir::homePath().toStdU16String(), names, dryRun,
                                   PrintLine);
}

// uz2 [-d] [-o DIR] FILE..., the options in either order.
int Uz2(const std::vector<std::string>& args) {
    bool decompress = false;
    // Left unset, it tells the command to write each result beside its source.
    std::optional<std::filesystem::path> outDir;
    std::size_t i = 0;
    // Unlike the pairs in Gallery, -d takes one word and -o two, so the value is consumed by an
    // extra ++i inside the loop. For "-d -o out a.ut2.uz2", i goes 0, 1, 2 (the folder) and 3,
    // where the files start.
    for (; i < args.size(); ++i) {
        if (args[i] == "-d" && !decompress) {
            decompress = true;
        } else if (args[i] == "-o" && !outDir && i + 1 < args.size()) {
            outDir = std::filesystem::path(args[++i]);
        } else {
            // Reached by the first file, but also by a second -d or -o and by an -o that ends the
            // line. In those cases i stays on the option, and the check below refuses it instead
            // of taking it for a file.
            break;
        }
    }
    // An option without its folder, or given twice, is no file.
    if (i >= args.size() || args[i] == "-o" || args[i] == "-d") return Usage(stderr, 2);
    return maplens::cli::Uz2(
        decompress, outDir,
        std::vector<std::string>(args.begin() + static_cast<long>(i), args.end()), PrintLine);
}

// redirect --game SYSTEM_FOLDER --out DIR [--maps MAP...] [--exclude-from FOLDER_OR_LIST], the
// options in any order; --maps takes every argument up to the next option.
int Redirect(const std::vector<std::string>& args) {
    maplens::redirect::RedirectOptions options;
    // Marks that --maps was seen, so that a second list is a usage error and is not added to the
    // first.
    bool maps = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Must be true before ++i may fetch a value. An option that ends the line fails its own
        // branch for this reason and falls through to the usage error.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--game" && options.systemFolder.empty() && hasValue) {
            options.systemFolder = args[++i];
        } else if (arg == "--out" && options.outDir.empty() && hasValue) {
            options.outDir = args[++i];
        } else if (arg == "--exclude-from" && !options.excludeFrom && hasValue) {
            options.excludeFrom = std::filesystem::path(args[++i]);
        } else if (arg == "--maps" && !maps) {
            maps = true;
            // Takes names up to the next word beginning with "--" and leaves i on the last of
            // them, ready for the loop's ++i.
            while (i + 1 < args.size() && !args[i + 1].starts_with("--"))
                options.maps.push_back(args[++i]);
            // An empty list means something else to the command: the maps are then chosen from the
            // game's own map lists. A --maps without names must therefore not pass as if the
            // option had been left out.
            if (options.maps.empty()) return Usage(stderr, 2);
        } else {
            return Usage(stderr, 2);
        }
    }
    // Both folders have to be named. The game in use is not filled in here as it is for the other
    // commands, because the choice of game decides what the redirect folder gains and loses.
    if (options.systemFolder.empty() || options.outDir.empty()) return Usage(stderr, 2);
    return maplens::cli::Redirect(options, PrintLine);
}

// install PACK [--game SYSTEM_FOLDER] [--dry-run], the options in any order.
int Install(const std::vector<std::string>& args) {
    std::optional<std::filesystem::path> game;
    // Optional, so that a second free-standing word is noticed: "a.zip b.zip" is a usage error, as
    // one run installs one pack.
    std::optional<std::filesystem::path> pack;
    bool dryRun = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--game" && !game && i + 1 < args.size()) {
            game = std::filesystem::path(args[++i]);
        } else if (args[i] == "--dry-run" && !dryRun) {
            dryRun = true;
        } else if (!pack && !args[i].starts_with("--")) {
            // The pack may stand before, between or after the options. The test for "--" keeps a
            // misspelt option, or a --game without its folder, from being taken for the pack's
            // name.
            pack = std::filesystem::path(args[i]);
        } else {
            return Usage(stderr, 2);
        }
    }
    if (!pack) return Usage(stderr, 2);
    if (!game) {
        // With no game found, `game` stays unset and does not become an empty path, so the command
        // can tell that there is no game.
        if (const std::u16string installed = GameInUse(); !installed.empty()) {
            game = std::filesystem::path(installed);
        }
    }
    return maplens::cli::Install(*pack, game, dryRun, PrintLine);
}

}  // namespace

// Tries the commands one after another. A command whose arguments do not fit its condition is not
// refused on the spot but falls through the remaining tests to the usage error at the end, so a
// new command must return from its own branch.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage(stderr, 2);
    // A copy and not a reference: the erase on the next line moves the other arguments down, and a
    // reference would then show the first of them.
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") return Usage(stdout, 0);
    if (command == "info" && !args.empty()) return maplens::cli::Info(args, PrintLine);
    // At least three arguments: the option, its folder and one file. The size is tested before
    // args[0] is read, since the list may be empty here.
    if (command == "export" && args.size() >= 3 && args[0] == "--out") {
        return maplens::cli::Export(std::filesystem::path(args[1]),
                                    std::vector<std::string>(args.begin() + 2, args.end()),
                                    PrintLine);
    }
    if (command == "cache" && args.size() >= 3 && args[0] == "--dir") {
        return maplens::cli::Cache(std::filesystem::path(args[1]),
                                   std::vector<std::string>(args.begin() + 2, args.end()),
                                   PrintLine);
    }
    if (command == "gallery") return Gallery(args);
    if (command == "uz2") return Uz2(args);
    if (command == "redirect") return Redirect(args);
    if (command == "install") return Install(args);
    if (command == "deps") {
        std::optional<std::filesystem::path> game;
        // Only a leading --game is recognised. It is removed together with its folder, so that
        // what is left are the maps alone.
        if (args.size() >= 2 && args[0] == "--game") {
            game = std::filesystem::path(args[1]);
            args.erase(args.begin(), args.begin() + 2);
        } else if (const std::u16string installed = GameInUse(); !installed.empty()) {
            game = std::filesystem::path(installed);
        }
        // "deps --game FOLDER" without a map leaves the list empty here and goes on to the usage
        // error at the end.
        if (!args.empty()) return maplens::cli::Deps(game, args, PrintLine);
    }
    if (command == "downloads") return Downloads(args);
    int size = 0;
    // The order of the tests matters: the count makes args[0] and args[1] valid to read, and
    // ReadSize comes last because it writes into `size`. A size such as "0" or "12x" makes the
    // condition false and ends in the usage text.
    if (command == "thumbnail" && args.size() == 4 && args[0] == "-s" && ReadSize(args[1], &size)) {
        // The PNG writer is built into Qt. Without plugin folders the writer does not open every
        // image format plugin (and load the JPEG one) only to find that none is wanted.
        QCoreApplication::setLibraryPaths({});
        return maplens::cli::Thumbnail(size, args[2], args[3], PrintError);
    }
    // Reached by an unknown command and by a known one whose arguments did not fit.
    return Usage(stderr, 2);
}
