// Every command that reads bytes from outside, against inputs made to hurt it. Each run is a
// process of its own, with a limit on the memory it may take for itself (its private writable
// memory: a package it maps to read does not count, as a large one legitimately needs the address
// space) and on its time. Whatever the input, a run ends by itself within both, with a clear
// error or a result, prints whole lines only, and writes nothing outside its target.
//
// A new command or reader of outside bytes joins kCommands; a new kind of hostile input joins
// kInputs. The shared-folder cases plant what another user of the machine could leave in a
// folder the runs write into; the tests run them when they can give files away (as the
// administrator) and skip them otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cache/cache_entry.h"
#include "cache/cache_folder.h"
#include "platform/entry_lock.h"
#include "support/game_fixture.h"
#include "support/package_builder.h"
#if MAPLENS_HAVE_LIBARCHIVE
#include "support/archive_builder.h"
#endif
#include "package/uz2_format.h"

namespace maplens {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::maplens::testing::MakeGame;
using ::maplens::testing::MapImporting;
using ::maplens::testing::PackageBuilder;
using ::maplens::testing::TextureKind;
using ::maplens::testing::WriteBytes;

// What a run may take: private writable memory (RLIMIT_DATA, which leaves out read-only mappings
// of files), and time. A real map needs a few tens of megabytes.
constexpr rlim_t kMemoryLimit = rlim_t{512} << 20;
constexpr auto kTimeLimit = 120s;

// The user that stands for another user of the machine.
constexpr uid_t kOtherUser = 65534;  // nobody

struct RunResult {
    bool ended = false;  // by itself, within the time limit
    int signal = 0;      // the signal that ended it, or 0
    int status = -1;     // its exit status, when it exited
    std::string output;
    std::chrono::milliseconds took{0};
};

// Runs `program` with `args` in the folder `cwd`, within the limits; its output is collected.
RunResult RunLimited(const std::string& program, const std::vector<std::string>& args,
                     const fs::path& cwd, std::chrono::seconds limit = kTimeLimit) {
    const fs::path outputFile = cwd.parent_path() / "output.txt";
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit memory = {kMemoryLimit, kMemoryLimit};
        ::setrlimit(RLIMIT_DATA, &memory);
        const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDWR);
        if (out < 0 || null < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(120);
        ::dup2(null, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(121);
    }
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            result.ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() - start > limit) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    result.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    std::ifstream in(outputFile, std::ios::binary);
    result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}

// A defined end: by itself, by no signal, with success or failure (never a usage error or a
// crash's status), and only whole lines, each one JSON object.
void ExpectDefinedEnd(const RunResult& run) {
    EXPECT_TRUE(run.ended) << "still running after " << kTimeLimit.count() << " s";
    EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal << " (" << strsignal(run.signal)
                             << ")";
    EXPECT_TRUE(run.status == 0 || run.status == 1) << "exit status " << run.status;
    if (!run.output.empty()) {
        EXPECT_EQ(run.output.back(), '\n') << "a line cut short: " << run.output;
    }
    std::size_t from = 0;
    while (from < run.output.size()) {
        std::size_t end = run.output.find('\n', from);
        if (end == std::string::npos) end = run.output.size();
        const std::string line = run.output.substr(from, end - from);
        EXPECT_TRUE(line.size() >= 2 && line.front() == '{' && line.back() == '}') << line;
        from = end + 1;
    }
}

// The names in a folder (not below it), with each one's size and kind: what a run must leave
// as it was.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat info;
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        names[it->path().filename().string()] =
            std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
            std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_uid);
    }
    return names;
}

// Every file under `folder`, by its path below it, with its size.
std::map<std::string, std::uintmax_t> FilesUnder(const fs::path& folder) {
    std::map<std::string, std::uintmax_t> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_symlink() || !it->is_regular_file()) continue;
        files[it->path().lexically_relative(folder).generic_string()] = it->file_size();
    }
    return files;
}

// --- The inputs --------------------------------------------------------------------------------

constexpr std::array<std::uint8_t, 4> kTag = {0xC1, 0x83, 0x2A, 0x9E};

void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::uint8_t(value >> shift));
}

// A sparse file of `size` bytes, zeros but for a package header whose three tables each claim
// all of the file after it: hundreds of millions of entries of the smallest size.
void MakeClaimingFile(const fs::path& path, std::uint64_t size) {
    constexpr std::uint32_t kTablesAt = 64;
    const auto entries = [&](std::uint64_t entrySize) {
        return std::uint32_t(std::min<std::uint64_t>((size - kTablesAt) / entrySize, 0xFFFFFFFFu));
    };
    std::vector<std::uint8_t> header(kTag.begin(), kTag.end());
    header.insert(header.end(), {119, 0, 0, 0});  // file version 119, licensee 0
    Put32(header, 0);                             // flags
    Put32(header, entries(5));                    // names: a zero length and the flags
    Put32(header, kTablesAt);
    Put32(header, entries(12));  // exports
    Put32(header, kTablesAt);
    Put32(header, entries(7));  // imports
    Put32(header, kTablesAt);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    }
    fs::resize_file(path, size);
}

void MakeFilled(const fs::path& path, std::size_t size, bool random, bool tagged) {
    std::vector<std::uint8_t> bytes(size, 0);
    if (random) {
        std::mt19937 generator(20261214);
        for (std::uint8_t& b : bytes) b = std::uint8_t(generator());
    }
    if (tagged) std::copy(kTag.begin(), kTag.end(), bytes.begin());
    WriteBytes(path, bytes);
}

// A map with a screenshot, its tables and a long body: what a cut shortens while it is read.
std::vector<std::uint8_t> MapWithScreenshot(std::size_t bodyBytes) {
    PackageBuilder map;
    map.Tag().Fill(60).Summary("Cut", "Someone", "XGame.xDeathMatch");
    map.Texture(TextureKind::Dxt1);
    map.Fill(bodyBytes);
    map.Texture(TextureKind::Dxt1);
    return map.Build();
}

// --- Hostile packs ----------------------------------------------------------------------------

// Every member a pack could name to get out of the game's folders is named "Escaped...": a run
// must leave no file of that name anywhere.
std::vector<std::uint8_t> ToBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> UmodWith(const std::function<void(testing::UmodBuilder&)>& lie) {
    testing::UmodBuilder umod;
    umod.File("Maps\\DM-Hostile.ut2", MapWithScreenshot(1024))
        .File("Textures\\Hostile.utx", ToBytes("texture bytes"));
    lie(umod);
    return umod.Build();
}

#if MAPLENS_HAVE_LIBARCHIVE
using testing::ArchiveFormat;
using testing::ArchiveMember;
using testing::BuildArchive;
using testing::FileMember;

// Names that lead out of the game's folders, each beside a map that is fine.
std::vector<ArchiveMember> EscapingMembers() {
    return {FileMember("../../../../Escaped1.u", ToBytes("x")),
            FileMember("/tmp/Escaped2.u", ToBytes("x")),
            FileMember("C:\\Escaped3.u", ToBytes("x")),
            FileMember("Maps\\..\\..\\..\\Escaped4.u", ToBytes("x")),
            {"Textures/Escaped5.utx", {}, ArchiveMember::Kind::Link, "../../../../Escaped5"},
            FileMember("Maps/DM-Hostile.ut2", MapWithScreenshot(1024)),
            FileMember("maps/dm-hostile.ut2", ToBytes("the other in letter case"))};
}

// Bytes of a zip or 7z, written once however many commands read them.
void WriteArchive(const fs::path& path, ArchiveFormat format,
                  const std::vector<ArchiveMember>& members,
                  const testing::ArchiveOptions& options = {}) {
    const std::vector<std::uint8_t> bytes = BuildArchive(format, members, options);
    ASSERT_FALSE(bytes.empty());
    WriteBytes(path, bytes);
}

// A 7z of `size` zero bytes: LZMA makes some thousands of them one byte.
const std::vector<std::uint8_t>& SevenZipBomb() {
    static const std::vector<std::uint8_t> bytes = BuildArchive(
        ArchiveFormat::SevenZip,
        {FileMember("Maps/DM-Bomb.ut2", std::vector<std::uint8_t>(std::size_t{1} << 30, 0))});
    return bytes;
}

const std::vector<std::uint8_t>& ManyMembers() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<ArchiveMember> members;
        for (int i = 0; i <= 100000; ++i)
            members.push_back(FileMember(std::to_string(i) + ".utx", {}));
        testing::ArchiveOptions options;
        options.store = true;
        return BuildArchive(ArchiveFormat::Zip, members, options);
    }();
    return bytes;
}
#endif

struct Input {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool cutWhileRead = false;  // the test shortens the file once the run has started
};

const std::vector<Input>& Inputs() {
    static const std::vector<Input> inputs = {
        {"sparse 1 GiB, tables claiming all of it",
         [](const fs::path& p) { MakeClaimingFile(p, std::uint64_t{1} << 30); }},
        {"sparse 4 GiB, tables claiming all of it",
         [](const fs::path& p) { MakeClaimingFile(p, std::uint64_t{4} << 30); }},
        {"sparse 10 GiB, tables claiming all of it",
         [](const fs::path& p) { MakeClaimingFile(p, std::uint64_t{10} << 30); }},
        {"zero-filled", [](const fs::path& p) { MakeFilled(p, 1 << 20, false, false); }},
        {"random bytes", [](const fs::path& p) { MakeFilled(p, 1 << 20, true, false); }},
        {"random bytes behind the package tag",
         [](const fs::path& p) { MakeFilled(p, 1 << 20, true, true); }},
        {"empty", [](const fs::path& p) { MakeFilled(p, 0, false, false); }},
        {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
        {"dangling link", [](const fs::path& p) { fs::create_symlink("nowhere.ut2", p); }},
        {"unreadable map",
         [](const fs::path& p) {
             WriteBytes(p, MapWithScreenshot(1024));
             fs::permissions(p, fs::perms::none);
         }},
        {"map cut while read",
         [](const fs::path& p) { WriteBytes(p, MapWithScreenshot(std::size_t{192} << 20)); }, true},
        {"installer whose file reaches past its end",
         [](const fs::path& p) { WriteBytes(p, UmodWith([](auto& u) { u.Size(0xFFFFFFF0); })); }},
        {"installer whose files overlap",
         [](const fs::path& p) { WriteBytes(p, UmodWith([](auto& u) { u.Offset(0); })); }},
        {"installer claiming a billion files",
         [](const fs::path& p) { WriteBytes(p, UmodWith([](auto& u) { u.Count(1u << 30); })); }},
        {"installer with names leading out",
         [](const fs::path& p) {
             WriteBytes(p, UmodWith([](auto& u) {
                            u.File("..\\..\\..\\..\\Escaped1.u", ToBytes("x"))
                                .File("C:\\Escaped2.u", ToBytes("x"))
                                .File(std::string("Maps\\Escaped3.ut2\0..\\..\\x", 23),
                                      ToBytes("x"));
                        }));
         }},
        {"uz2 whose chunk claims more than it holds",
         [](const fs::path& p) {
             std::string error;
             std::vector<std::uint8_t> bytes = Uz2Compress(MapWithScreenshot(100000), &error, 1);
             bytes[4] = 0xFF;  // the first chunk's uncompressed size past its limit
             bytes[5] = 0xFF;
             WriteBytes(p, bytes);
         }},
#if MAPLENS_HAVE_LIBARCHIVE
        {"zip with names leading out, a link and a case twin",
         [](const fs::path& p) { WriteArchive(p, ArchiveFormat::Zip, EscapingMembers()); }},
        {"7z with names leading out, a link and a case twin",
         [](const fs::path& p) { WriteArchive(p, ArchiveFormat::SevenZip, EscapingMembers()); }},
        {"zip holding a device",
         [](const fs::path& p) {
             WriteBytes(p, testing::StoredZipWithMode("Textures/Escaped.utx", {}, 0020644));
         }},
        {"encrypted zip",
         [](const fs::path& p) {
             testing::ArchiveOptions options;
             options.encrypted = true;
             WriteArchive(p, ArchiveFormat::Zip,
                          {FileMember("Maps/DM-Hostile.ut2", MapWithScreenshot(1024))}, options);
         }},
        {"7z bomb of 1 GiB", [](const fs::path& p) { WriteBytes(p, SevenZipBomb()); }},
        {"zip of 100,001 members", [](const fs::path& p) { WriteBytes(p, ManyMembers()); }},
        {"zip cut short",
         [](const fs::path& p) {
             std::vector<std::uint8_t> bytes =
                 BuildArchive(ArchiveFormat::Zip,
                              {FileMember("Maps/DM-Hostile.ut2", MapWithScreenshot(100000))});
             bytes.resize(bytes.size() / 2);
             WriteBytes(p, bytes);
         }},
#endif
    };
    return inputs;
}

// --- The commands ------------------------------------------------------------------------------

// Where a run finds its input and puts what it writes.
struct Places {
    fs::path file;  // the map given
    fs::path out;   // the run's target folder
    fs::path game;  // the game's System folder
};

struct Command {
    const char* what;
    bool probe;  // the window's classes, else maplens-scan
    std::function<std::vector<std::string>(const Places&)> args;
    // The input's name in its folder; nullptr: a map's, DM-Hostile.ut2.
    const char* inputName = nullptr;
    // What the run needs beside the input, made before it (in the input's folder or the game's).
    std::function<void(const Places&)> arrange = nullptr;
};

// The game's download cache is the input's folder: cache.ini there names the input, as a map
// the game downloaded, by the key of its file.
constexpr char kCachedKey[] = "41DC369D43B02F6411CE75B26A5C4022";
constexpr char kCachedFile[] = "41DC369D43B02F6411CE75B26A5C4022.uxx";
void ArrangeDownloads(const Places& p) {
    std::ofstream(p.game / "UT2003.ini") << "[Core.System]\r\nCachePath=../../in\r\n";
    std::ofstream(p.file.parent_path() / "cache.ini") << "[Cache]\r\n"
                                                      << kCachedKey << "=DM-Hostile.ut2\r\n";
}

std::vector<std::string> InstallArgs(const Places& p) {
    return {"install", p.file, "--game", p.game};
}

// A pack as the window's place: each of its maps selected, filling the cache.
std::vector<std::string> PackFillArgs(const Places& p) {
    return {"pack-fill", p.out / "MapsDDS", p.file};
}

// The window's install of a pack: its plan, then PLAY's install of each map, confirmed.
std::vector<std::string> PackInstallArgs(const Places& p) {
    return {"pack-install", p.game, p.file};
}

// Files named as a pack names its members to get out of the game's folders, anywhere below
// `root`.
std::vector<fs::path> EscapedFiles(const fs::path& root) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with("Escaped")) found.push_back(it->path());
    }
    for (const char* outside : {"/tmp/Escaped1.u", "/tmp/Escaped2.u", "/Escaped1.u"}) {
        if (fs::exists(outside)) found.push_back(outside);
    }
    return found;
}

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"info", false,
         [](const Places& p) {
             return std::vector<std::string>{"info", p.file};
         }},
        {"thumbnail", false,
         [](const Places& p) {
             return std::vector<std::string>{"thumbnail", "-s", "128", p.file, p.out / "t.png"};
         }},
        {"export", false,
         [](const Places& p) {
             return std::vector<std::string>{"export", "--out", p.out, p.file};
         }},
        {"cache", false,
         [](const Places& p) {
             return std::vector<std::string>{"cache", "--dir", p.out / "MapsDDS", p.file};
         }},
        {"deps", false,
         [](const Places& p) {
             return std::vector<std::string>{"deps", "--game", p.game, p.file};
         }},
        {"gallery", false,
         [](const Places& p) {
             return std::vector<std::string>{"gallery", "--out", p.out / "gallery",
                                             "--game",  p.game,  p.file};
         }},
        {"downloads", false,
         [](const Places& p) {
             return std::vector<std::string>{"downloads", "--game", p.game};
         },
         kCachedFile, ArrangeDownloads},
        {"downloads --install", false,
         [](const Places& p) {
             return std::vector<std::string>{"downloads", "--game", p.game, "--install",
                                             "DM-Hostile.ut2"};
         },
         kCachedFile, ArrangeDownloads},
        {"uz2", false,
         [](const Places& p) {
             return std::vector<std::string>{"uz2", "-o", p.out / "uz2", p.file};
         }},
        // The input as a compressed package: a link of that name beside the output leads to it.
        {"uz2 -d", false,
         [](const Places& p) {
             const fs::path named = p.out / "DM-Hostile.ut2.uz2";
             fs::create_symlink(p.file, named);
             return std::vector<std::string>{"uz2", "-d", "-o", p.out / "uz2", named};
         }},
        {"redirect", false,
         [](const Places& p) {
             return std::vector<std::string>{"redirect",         "--game", p.game, "--out",
                                             p.out / "redirect", "--maps", p.file};
         }},
        {"window: fill", true,
         [](const Places& p) {
             return std::vector<std::string>{"fill", p.out / "MapsDDS", p.file};
         }},
        {"window: requirement mark", true,
         [](const Places& p) {
             return std::vector<std::string>{"mark", p.game, p.file};
         }},
        {"info of a uz2", false,
         [](const Places& p) {
             return std::vector<std::string>{"info", p.file};
         },
         "DM-Hostile.ut2.uz2"},
        {"deps of a uz2", false,
         [](const Places& p) {
             return std::vector<std::string>{"deps", "--game", p.game, p.file};
         },
         "DM-Hostile.ut2.uz2"},
        {"install zip", false, InstallArgs, "Hostile.zip"},
        {"install 7z", false, InstallArgs, "Hostile.7z"},
        {"install umod", false, InstallArgs, "Hostile.umod"},
        {"install uz2", false, InstallArgs, "DM-Hostile.ut2.uz2"},
        {"window: pack zip", true, PackFillArgs, "Hostile.zip"},
        {"window: pack 7z", true, PackFillArgs, "Hostile.7z"},
        {"window: pack umod", true, PackFillArgs, "Hostile.umod"},
        {"window: pack uz2", true, PackFillArgs, "DM-Hostile.ut2.uz2"},
        {"window: pack install zip", true, PackInstallArgs, "Hostile.zip"},
        {"window: pack install 7z", true, PackInstallArgs, "Hostile.7z"},
        {"window: pack install umod", true, PackInstallArgs, "Hostile.umod"},
        {"window: pack install uz2", true, PackInstallArgs, "DM-Hostile.ut2.uz2"},
    };
    return commands;
}

// Commands that read the game's packages: the hostile input also stands as one of those.
bool ReadsGamePackages(const Command& command) {
    const std::string what = command.what;
    return what == "deps" || what == "gallery" || what == "redirect" ||
           what == "window: requirement mark";
}

class HostileInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("maplens-hostile-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ec;
        // The unreadable map is the test's own to remove.
        for (fs::recursive_directory_iterator it(root_, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (!it->is_symlink())
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(root_, ec);
    }

    // A fresh stage for one run: the input folder, the target, the working folder, and a game.
    Places Stage(const std::string& name) {
        const fs::path stage = root_ / name;
        fs::remove_all(stage);
        fs::create_directories(stage / "in");
        fs::create_directories(stage / "out");
        fs::create_directories(stage / "cwd");
        Places places;
        places.out = stage / "out";
        places.game = MakeGame(stage / "game");
        return places;
    }

    RunResult RunCommand(const Command& command, const Places& places, bool cutWhileRead) {
        const std::string program = command.probe ? MAPLENS_PROBE_PATH : MAPLENS_SCAN_PATH;
        const fs::path cwd = places.out.parent_path() / "cwd";
        std::thread cut;
        if (cutWhileRead) {
            // Shortened to its first page once the run is under way.
            cut = std::thread([file = places.file] {
                std::this_thread::sleep_for(40ms);
                EXPECT_EQ(::truncate(file.c_str(), 4096), 0);
            });
        }
        RunResult result = RunLimited(program, command.args(places), cwd);
        if (cut.joinable()) cut.join();
        EXPECT_TRUE(fs::is_empty(cwd)) << "wrote into its working folder";
        return result;
    }

    fs::path root_;
};

TEST_F(HostileInputTest, EveryCommandEndsWellOnEveryInput) {
    int stage = 0;
    for (const Input& input : Inputs()) {
        for (const Command& command : Commands()) {
            SCOPED_TRACE(std::string(command.what) + " on " + input.what);
            Places places = Stage(std::to_string(stage++));
            places.file = places.out.parent_path() / "in" /
                          (command.inputName ? command.inputName : "DM-Hostile.ut2");
            if (command.arrange) command.arrange(places);
            input.make(places.file);
            const auto before = Snapshot(places.file.parent_path());
            const RunResult run = RunCommand(command, places, input.cutWhileRead);
            ExpectDefinedEnd(run);
            const std::vector<fs::path> escaped =
                EscapedFiles(places.game.parent_path().parent_path());
            EXPECT_TRUE(escaped.empty()) << "wrote " << escaped.front();
            if (!input.cutWhileRead) {
                EXPECT_EQ(Snapshot(places.file.parent_path()), before) << "changed its input";
            }
            std::printf("  %-26s %-42s exit %d, %lld ms\n", command.what, input.what, run.status,
                        static_cast<long long>(run.took.count()));
            fs::remove_all(places.out.parent_path());
        }
    }
}

// The same inputs standing as a file of the game that the check reads: a package a sound map
// needs, the game's ini file (its package paths), its Engine.u (its version), and a native
// program's name in its System folder (which game it is). The check of the map ends well, and
// the map is not complete: the package it needs gives it nothing, or is not there.
TEST_F(HostileInputTest, EveryCheckEndsWellOnEveryGameFile) {
    const char* const gameFiles[] = {"Textures/Hostile.utx", "System/UT2003.ini", "System/Engine.u",
                                     "System/ut2004-bin"};
    int stage = 0;
    for (const char* gameFile : gameFiles) {
        for (const Input& input : Inputs()) {
            if (input.cutWhileRead) continue;
            for (const Command& command : Commands()) {
                if (!ReadsGamePackages(command)) continue;
                SCOPED_TRACE(std::string(command.what) + " with " + gameFile + ": " + input.what);
                Places places = Stage("game" + std::to_string(stage++));
                places.file = places.out.parent_path() / "in" / "DM-Sound.ut2";
                WriteBytes(places.file, MapImporting({{"Texture", "Hostile.Rock"}}));
                const fs::path file = places.game.parent_path() / gameFile;
                fs::create_directories(file.parent_path());
                fs::remove(file);
                input.make(file);
                const RunResult run = RunCommand(command, places, false);
                ExpectDefinedEnd(run);
                if (std::string(command.what) == "deps") {
                    EXPECT_EQ(run.status, 1);
                    EXPECT_NE(run.output.find("\"complete\": false"), std::string::npos)
                        << run.output;
                }
                if (std::string(command.what) == "window: requirement mark") {
                    EXPECT_NE(run.output.find("\"answered\": true, \"mark\": \"! Lacks"),
                              std::string::npos)
                        << run.output;
                }
                std::printf("  %-26s %-20s %-42s exit %d, %lld ms\n", command.what, gameFile,
                            input.what, run.status, static_cast<long long>(run.took.count()));
                fs::remove_all(places.out.parent_path());
            }
        }
    }
}

// The same inputs standing as the download cache's cache.ini, beside a map it names, and
// cache.ini's own hostile shapes: lines of 1 MiB, 100,000 lines, names that lead out of the
// game's folders. Listing and installing end well, write nothing into the cache, and never
// write outside the game's folders.
TEST_F(HostileInputTest, EveryDownloadsRunEndsWellOnEveryCacheIni) {
    std::vector<Input> inputs;
    for (const Input& input : Inputs()) {
        if (!input.cutWhileRead) inputs.push_back(input);
    }
    const auto text = [](std::string content) {
        return [content](const fs::path& p) { std::ofstream(p, std::ios::binary) << content; };
    };
    std::string longLines = "[Cache]\n";
    for (int i = 0; i < 8; ++i)
        longLines += std::string(1 << 20, 'A') + "=" + std::string(1 << 20, 'b') + "\n";
    std::string manyLines = "[Cache]\r\n";
    for (int i = 0; i < 100000; ++i)
        manyLines += std::string(kCachedKey) + "-" + std::to_string(i) + "=DM-Hostile.ut2\r\n";
    std::string escapes = "[Cache]\n";
    for (const char* name : {"../../Escaped.ut2", "/tmp/Escaped.ut2", "..\\..\\Escaped.ut2",
                             "C:\\Escaped.ut2", "C:Escaped.ut2", "Esc\x01aped.ut2"}) {
        escapes += std::string(kCachedKey) + "=" + name + "\n";
    }
    inputs.push_back({"cache.ini of 1 MiB lines", text(longLines)});
    inputs.push_back({"cache.ini of 100,000 lines", text(manyLines)});
    inputs.push_back({"cache.ini naming paths", text(escapes)});
    int stage = 0;
    for (const Input& input : inputs) {
        for (const Command& command : Commands()) {
            if (command.inputName != kCachedFile) continue;
            SCOPED_TRACE(std::string(command.what) + " with cache.ini: " + input.what);
            Places places = Stage("ini" + std::to_string(stage++));
            places.file = places.out.parent_path() / "in" / kCachedFile;
            command.arrange(places);
            ::maplens::testing::TableBuilder map(119);
            map.ExportObject("myLevel", "Level");
            map.ImportObject("Hostile.Rock", "Texture");
            map.Guid({0x41DC369D, 0x43B02F64, 0x11CE75B2, 0x6A5C4022});  // kCachedKey
            WriteBytes(places.file, map.Build());
            fs::remove(places.file.parent_path() / "cache.ini");
            input.make(places.file.parent_path() / "cache.ini");
            const auto before = Snapshot(places.file.parent_path());
            const auto game = FilesUnder(places.game.parent_path());
            const RunResult run = RunCommand(command, places, false);
            ExpectDefinedEnd(run);
            EXPECT_EQ(Snapshot(places.file.parent_path()), before) << "changed the cache";
            // Only a map's file named as a map may be added, in the game's Maps folder.
            auto after = FilesUnder(places.game.parent_path());
            after.erase("Maps/DM-Hostile.ut2");
            EXPECT_EQ(after, game) << run.output;
            EXPECT_FALSE(fs::exists(places.out.parent_path() / "Escaped.ut2"));
            std::printf("  %-26s %-42s exit %d, %lld ms\n", command.what, input.what, run.status,
                        static_cast<long long>(run.took.count()));
            fs::remove_all(places.out.parent_path());
        }
    }
}

// --- Shared folders ----------------------------------------------------------------------------

// A folder that every user may write into, as the temporary folder is: another user's files in
// it stay theirs.
fs::path SharedFolder(const fs::path& path) {
    fs::create_directories(path);
    ::chmod(path.c_str(), 01777);
    return path;
}

void GiveAway(const fs::path& path) {
    ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
}

class SharedFolderTest : public HostileInputTest {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "another user's files take the administrator to make; run as root";
        }
        HostileInputTest::SetUp();
        ::chmod(root_.c_str(), 0755);
        places_ = Stage("shared");
        places_.file = places_.out.parent_path() / "in" / "DM-Shared.ut2";
        WriteBytes(places_.file, MapWithScreenshot(1024));
        shared_ = SharedFolder(places_.out / "shared");
        // What another user keeps: a folder of theirs with a file named as our pictures are.
        victim_ = places_.out.parent_path() / "victim";
        fs::create_directories(victim_);
        WriteBytes(victim_ / "0123456789abcdef_0.png", {1, 2, 3});
        WriteBytes(victim_ / "index.html", {'<', 'p', '>'});
        GiveAway(victim_ / "0123456789abcdef_0.png");
        GiveAway(victim_ / "index.html");
        GiveAway(victim_);
    }

    RunResult Scan(const std::vector<std::string>& args) {
        return RunLimited(MAPLENS_SCAN_PATH, args, places_.out.parent_path() / "cwd");
    }

    Places places_;
    fs::path shared_;
    fs::path victim_;
};

// Another user's lock file where the cache's or the gallery's lock goes: not used, not waited
// on without end, not removed.
TEST_F(SharedFolderTest, AnotherUsersLockFileIsNeitherUsedNorRemoved) {
    struct Case {
        const char* what;
        fs::path lockFile;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"cache", shared_ / "MapsDDS.lock", {"cache", "--dir", shared_ / "MapsDDS", places_.file}},
        {"gallery",
         shared_ / "gallery" / "maplens-gallery.lock",
         {"gallery", "--out", shared_ / "gallery", places_.file}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(c.lockFile.parent_path());
        WriteBytes(c.lockFile, {});
        ::chmod(c.lockFile.c_str(), 0666);
        GiveAway(c.lockFile);
        const auto before = Snapshot(c.lockFile.parent_path());
        const RunResult run = Scan(c.args);
        ExpectDefinedEnd(run);
        const auto after = Snapshot(c.lockFile.parent_path());
        const auto lock = after.find(c.lockFile.filename());
        ASSERT_NE(lock, after.end()) << "removed another user's file";
        EXPECT_EQ(lock->second, before.at(c.lockFile.filename()));
    }
}

// A lock held and never let go: the run gives up in time, with an error and nothing written.
TEST_F(SharedFolderTest, ALockHeldForeverIsNotWaitedForWithoutEnd) {
    const fs::path gallery = places_.out / "held";
    fs::create_directories(gallery);
    const platform::EntryLock held(QString::fromStdString(gallery / "maplens-gallery.lock"),
                                   QStringLiteral("maplens-gallery.lock"));
    ASSERT_TRUE(held.Held());
    const RunResult galleryRun = Scan({"gallery", "--out", gallery, places_.file});
    ExpectDefinedEnd(galleryRun);
    EXPECT_EQ(galleryRun.status, 1);
    EXPECT_FALSE(fs::exists(gallery / "index.html"));

    const fs::path cache = places_.out / "MapsDDS";
    fs::create_directories(cache);
    const EntryFillLock entry(CacheFolder(QString::fromStdString(cache)),
                              QStringLiteral("DM-Shared"));
    const RunResult cacheRun = Scan({"cache", "--dir", cache, places_.file});
    ExpectDefinedEnd(cacheRun);
    EXPECT_EQ(cacheRun.status, 1);
    EXPECT_TRUE(fs::is_empty(cache));
}

// Links planted where the gallery writes: nothing is written or deleted through them.
TEST_F(SharedFolderTest, TheGalleryWritesAndDeletesNothingThroughPlantedLinks) {
    struct Case {
        const char* what;
        const char* name;  // in the gallery's folder
    };
    const Case cases[] = {
        {"pictures folder", "pictures"},
        {"page", "index.html"},
        {"manifest", "maplens-gallery.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path gallery = shared_ / (std::string("links-") + c.name);
        fs::create_directories(gallery);
        const fs::path link = gallery / c.name;
        const fs::path target =
            std::string(c.name) == "pictures" ? victim_ : victim_ / "index.html";
        fs::create_symlink(target, link);
        GiveAway(link);
        const auto before = Snapshot(victim_);
        const RunResult run = Scan({"gallery", "--out", gallery, places_.file});
        ExpectDefinedEnd(run);
        EXPECT_EQ(Snapshot(victim_), before);
    }
}

// Another user's page in the folder given: it stays theirs.
TEST_F(SharedFolderTest, AnotherPageIsNotReplaced) {
    const fs::path gallery = shared_ / "theirs";
    fs::create_directories(gallery);
    WriteBytes(gallery / "index.html", {'<', 'p', '>'});
    GiveAway(gallery / "index.html");
    const auto before = Snapshot(gallery);
    const RunResult run = Scan({"gallery", "--out", gallery, places_.file});
    ExpectDefinedEnd(run);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Snapshot(gallery), before);
}

// A pipe where the gallery's manifest is read: the run does not wait for a writer.
TEST_F(SharedFolderTest, APipeInPlaceOfTheManifestIsNotWaitedOn) {
    const fs::path gallery = shared_ / "pipe";
    fs::create_directories(gallery);
    ASSERT_EQ(::mkfifo((gallery / "maplens-gallery.json").c_str(), 0666), 0);
    GiveAway(gallery / "maplens-gallery.json");
    const RunResult run = Scan({"gallery", "--out", gallery, places_.file});
    ExpectDefinedEnd(run);
}

}  // namespace
}  // namespace maplens
