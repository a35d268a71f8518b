// Packs of every kind read member by member: the files they hold with their bytes, each member
// that must not be taken refused with its name and reason, and packs that cannot be read refused
// whole. The archives are made by libarchive's writer in the test.
#include "pack/pack_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package/uz2_format.h"
#include "support/package_builder.h"
#if MAPLENS_HAVE_LIBARCHIVE
#include "support/archive_builder.h"
#endif

namespace maplens {
namespace {

namespace fs = std::filesystem;
using ::maplens::testing::UmodBuilder;

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Binary mode keeps the bytes as they are on systems that would translate line ends. The stream is
// flushed and closed when the function returns, so a reader that opens the path afterwards finds
// the whole file.
void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// What a walk over a pack gave: "name=bytes" per member taken, "name: why" per member refused.
struct Walk : PackVisitor {
    // Records the name before filtering, so offered also lists members that are then skipped. The
    // name compared is the safe spelling with slashes, not the one stored in the pack.
    bool Wants(const PackMember& member) override {
        offered.push_back(member.name);
        return wanted.empty() || member.name == wanted;
    }
    // The span owns nothing, so the bytes are copied into the line: the tests look at it only
    // after ReadPack has returned.
    void Take(const PackMember& member, std::span<const std::uint8_t> bytes) override {
        taken.push_back(member.name + "=" + std::string(bytes.begin(), bytes.end()));
    }
    void Refuse(const std::string& name, const std::string& why) override {
        refused.push_back(name + ": " + why);
    }
    // A name that no member has, such as "none" in the tests below, makes the walk skip every
    // member.
    std::string wanted;  // empty: every member
    std::vector<std::string> offered, taken, refused;
    std::string error;
    bool read = false;
};

// Gives each test a folder of its own on disk, since ReadPack takes a path and not bytes in
// memory.
class PackReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() /
            ("maplens-pack-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that never reached TearDown left behind. An old Zero.umod link, for
        // example, would make create_symlink fail, and its case would then be skipped.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    // remove_all deletes a symbolic link itself and does not follow it, so the link to /dev/zero
    // does no harm here.
    void TearDown() override { fs::remove_all(folder_); }

    // Writes the bytes under the given name and walks the pack once. The extension of the name
    // picks the kind and with it the way the bytes are read, so a test must name its file to match
    // what it built. An empty wanted takes every member.
    Walk Read(const std::string& name, const std::vector<std::uint8_t>& bytes,
              const std::string& wanted = {}, const PackLimits& limits = {}) {
        const fs::path file = folder_ / name;
        Write(file, bytes);
        Walk walk;
        walk.wanted = wanted;
        PackKind kind;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot stand in a function that returns a Walk.
        EXPECT_TRUE(PackKindOf(file, &kind));
        // The walk is both the visitor and the holder of the error text.
        walk.read = ReadPack(file, kind, walk, &walk.error, limits);
        return walk;
    }

    fs::path folder_;
};

using Lines = std::vector<std::string>;

// Only the last extension counts: DM-Foo.ut2.uz2 is a pack and DM-Foo.ut2 is not. ".zip" has
// nothing before its dot and "zip" has no dot, so neither is one.
TEST(PackKindTest, KnowsPacksByTheirExtensionInAnyCase) {
    struct Case {
        const char* name;
        bool pack;
        PackKind kind;
    };
    const Case cases[] = {
        {"DM-Foo.zip", true, PackKind::Archive}, {"DM-Foo.7Z", true, PackKind::Archive},
        {"dm-foo.rar", true, PackKind::Archive}, {"Foo.umod", true, PackKind::Umod},
        {"Foo.UT2MOD", true, PackKind::Umod},    {"Foo.ut4mod", true, PackKind::Umod},
        {"DM-Foo.ut2.uz2", true, PackKind::Uz2}, {"DM-Foo.ut2", false, PackKind::Archive},
        {".zip", false, PackKind::Archive},      {"zip", false, PackKind::Archive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackKind kind = PackKind::Archive;
        EXPECT_EQ(PackKindOf(c.name, &kind), c.pack);
        // The kind has a meaning only when the name is a pack's; the kind given in the other rows
        // is never compared.
        if (c.pack) {
            EXPECT_EQ(kind, c.kind);
        }
    }
}

// Refused members do not fail the walk: the good ones are still taken and ReadPack returns true.
// Taken names have the safe spelling, while a refusal quotes the name as the installer stores it,
// backslashes included. Of two names that differ only in case the first wins, so "maps\dm-foo.ut2"
// is refused against the safe name taken before it.
TEST_F(PackReaderTest, AnInstallerGivesItsFilesBySafeNames) {
    const Walk walk = Read("Foo.umod", UmodBuilder()
                                           .File("System\\Manifest.ini", Bytes("[Setup]"))
                                           .File("Maps\\DM-Foo.ut2", Bytes("map"))
                                           .File("..\\System\\Evil.u", Bytes("evil"))
                                           .File("maps\\dm-foo.ut2", Bytes("again"))
                                           .File("C:\\evil.dll", Bytes("evil"))
                                           .Build());
    EXPECT_TRUE(walk.read) << walk.error;
    EXPECT_EQ(walk.taken, (Lines{"System/Manifest.ini=[Setup]", "Maps/DM-Foo.ut2=map"}));
    EXPECT_EQ(walk.refused,
              (Lines{"..\\System\\Evil.u: the name leads out of its folder (\"..\")",
                     "maps\\dm-foo.ut2: the name differs only in letter case from Maps/DM-Foo.ut2",
                     "C:\\evil.dll: the name holds a drive letter or a colon"}));
}

// The wanted name is given with a slash although the installer stores a backslash, because Wants
// sees the name after it was made safe.
TEST_F(PackReaderTest, OnlyTheWantedMembersAreRead) {
    const Walk walk = Read("Foo.ut2mod",
                           UmodBuilder()
                               .File("Maps\\DM-Foo.ut2", Bytes("map"))
                               .File("Textures\\Foo.utx", Bytes("tex"))
                               .Build(),
                           "Textures/Foo.utx");
    EXPECT_TRUE(walk.read) << walk.error;
    EXPECT_EQ(walk.offered, (Lines{"Maps/DM-Foo.ut2", "Textures/Foo.utx"}));
    EXPECT_EQ(walk.taken, (Lines{"Textures/Foo.utx=tex"}));
}

// Offset(1) makes B begin at byte 1, inside A's bytes 0 to 3. A is sound by itself, yet nothing is
// taken: the directory has to pass as a whole before any file is handed over.
TEST_F(PackReaderTest, ABrokenInstallerIsRefusedWhole) {
    const Walk walk = Read("Foo.umod", UmodBuilder()
                                           .File("Maps\\A.ut2", Bytes("aaaa"))
                                           .File("Maps\\B.ut2", Bytes("bbbb"))
                                           .Offset(1)
                                           .Build());
    EXPECT_FALSE(walk.read);
    EXPECT_NE(walk.error.find("\"Maps\\B.ut2\": its bytes overlap"), std::string::npos)
        << walk.error;
    EXPECT_TRUE(walk.taken.empty());
}

// The single member is named after the pack file without its .uz2, as the format here yields one
// package.
TEST_F(PackReaderTest, ARedirectsPackageIsOneMember) {
    std::string error;
    const std::vector<std::uint8_t> package(100000, 'p');
    const Walk walk = Read("DM-Foo.ut2.uz2", Uz2Compress(package, &error, 1));
    EXPECT_TRUE(walk.read) << walk.error;
    EXPECT_EQ(walk.taken, (Lines{"DM-Foo.ut2=" + std::string(100000, 'p')}));

    std::vector<std::uint8_t> broken = Uz2Compress(package, &error, 1);
    // With the last three bytes gone the read fails and takes nothing, not even the part that
    // could still be unpacked.
    broken.resize(broken.size() - 3);
    const Walk cut = Read("DM-Cut.ut2.uz2", broken);
    EXPECT_FALSE(cut.read);
    // rfind with position 0 can match only at the start, so a result of 0 means that the error
    // begins with the member's name.
    EXPECT_EQ(cut.error.rfind("DM-Cut.ut2: ", 0), 0u) << cut.error;
    EXPECT_TRUE(cut.taken.empty());
}

// Each name has a pack's extension, so PackKindOf accepts it and the refusal must come from
// ReadPack. /dev/zero never ends: a reader that read it to its end would not return.
TEST_F(PackReaderTest, WhatIsNoRegularFileIsNoPack) {
    fs::create_directory(folder_ / "Folder.zip");
    // A link to a device where the system has one to link to.
    std::error_code linkError;
    // The overload with an error code does not throw where links cannot be made; the loop then
    // skips this name.
    fs::create_symlink("/dev/zero", folder_ / "Zero.umod", linkError);
    for (const char* name : {"Folder.zip", "Zero.umod", "Missing.ut2.uz2"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "Zero.umod" && (linkError || !fs::exists("/dev/zero"))) continue;
        Walk walk;
        PackKind kind;
        ASSERT_TRUE(PackKindOf(name, &kind));
        // ReadPack is called directly because the fixture's Read would first write a file under
        // the name.
        EXPECT_FALSE(ReadPack(folder_ / name, kind, walk, &walk.error));
        EXPECT_FALSE(walk.error.empty());
    }
}

#if MAPLENS_HAVE_LIBARCHIVE
using ::maplens::testing::ArchiveFormat;
using ::maplens::testing::ArchiveMember;
using ::maplens::testing::ArchiveOptions;
using ::maplens::testing::BuildArchive;
using ::maplens::testing::FileMember;
using Kind = ArchiveMember::Kind;

// The same members go through both formats and must give the same files. The clash in letter case
// is found after backslashes became slashes, and the file after the refused ones, Readme.txt,
// shows that the walk goes on past them.
TEST_F(PackReaderTest, ArchivesGiveTheirFilesAndRefuseWhatIsNoSafeFile) {
    const std::vector<ArchiveMember> members = {
        {"DM-Foo", {}, Kind::Folder, {}},
        FileMember("DM-Foo/Maps/DM-Foo.ut2", Bytes("map")),
        FileMember("DM-Foo\\Textures\\Foo.utx", Bytes("tex")),
        FileMember("../evil.u", Bytes("x")),
        FileMember("/etc/evil", Bytes("x")),
        FileMember("C:/evil.dll", Bytes("x")),
        FileMember("dm-foo/maps/DM-FOO.ut2", Bytes("x")),
        {"DM-Foo/link.utx", {}, Kind::Link, "/etc/passwd"},
        FileMember("Readme.txt", Bytes("read me")),
    };
    for (const ArchiveFormat format : {ArchiveFormat::Zip, ArchiveFormat::SevenZip}) {
        const bool zip = format == ArchiveFormat::Zip;
        SCOPED_TRACE(zip ? "zip" : "7z");
        const std::vector<std::uint8_t> bytes = BuildArchive(format, members);
        ASSERT_FALSE(bytes.empty());
        const Walk walk = Read(zip ? "DM-Foo.zip" : "DM-Foo.7z", bytes);
        EXPECT_TRUE(walk.read) << walk.error;
        const Lines files = {"DM-Foo/Maps/DM-Foo.ut2=map", "DM-Foo/Textures/Foo.utx=tex",
                             "Readme.txt=read me"};
        EXPECT_EQ(walk.taken, files);
        // Each refused by name; the writers differ in which special files they keep at all.
        const auto refused = [&](const std::string& line) {
            // Looks for one line instead of comparing the whole list, so further refusals, which
            // may differ between the formats, do not fail the test.
            return std::find(walk.refused.begin(), walk.refused.end(), line) != walk.refused.end();
        };
        EXPECT_TRUE(refused("../evil.u: the name leads out of its folder (\"..\")"));
        EXPECT_TRUE(refused("/etc/evil: the name is an absolute path"));
        EXPECT_TRUE(refused("C:/evil.dll: the name holds a drive letter or a colon"));
        EXPECT_TRUE(
            refused("dm-foo/maps/DM-FOO.ut2: the name differs only in letter case from "
                    "DM-Foo/Maps/DM-Foo.ut2"));
        EXPECT_TRUE(refused("DM-Foo/link.utx: it is a link"));
        // Only safe plain files are offered.
        EXPECT_EQ(walk.offered.size(), walk.taken.size());
    }
}

TEST_F(PackReaderTest, SevenZipMembersOfEachCommonMethodAreRead) {
    // 7z packs come compressed with LZMA2 (today's default), LZMA, bzip2, deflate or PPMd, or
    // stored: each method needs its codec in the build's libarchive.
    std::string map;
    // The rows repeat after 37, so row 37 is row 0 again. That gives some 45 KB that compress
    // well, enough to put each codec to work.
    for (int i = 0; i < 2000; ++i) map += "Package DM-Foo, row " + std::to_string(i % 37) + "\n";
    for (const char* method : {"lzma2", "lzma1", "bzip2", "deflate", "ppmd", "copy"}) {
        SCOPED_TRACE(method);
        ArchiveOptions options;
        options.sevenZipMethod = method;
        const std::vector<std::uint8_t> bytes = BuildArchive(
            ArchiveFormat::SevenZip, {FileMember("DM-Foo/Maps/DM-Foo.ut2", Bytes(map))}, options);
        // Stops at a method the writer could not produce, so that it is not mistaken for a failure
        // of the reader.
        ASSERT_FALSE(bytes.empty());
        const Walk walk = Read("DM-Foo.7z", bytes);
        EXPECT_TRUE(walk.read) << walk.error;
        EXPECT_EQ(walk.taken, (Lines{"DM-Foo/Maps/DM-Foo.ut2=" + map}));
    }
}

TEST_F(PackReaderTest, DevicesPipesAndLinksByTheirModeAreRefused) {
    struct Case {
        const char* what;
        std::uint32_t mode;
        const char* reason;
    };
    // The leading octal digits of a Unix mode are the file's type: 002 a character device, 006 a
    // block device, 012 a link and 010 a plain file. The last three are permissions, which play no
    // part in the reasons expected here.
    const Case cases[] = {
        {"character device", 0020644, "it is a device or another special file, no plain file"},
        {"block device", 0060644, "it is a device or another special file, no plain file"},
        {"link", 0120777, "it is a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name and the bytes would pass for a plain file, so the mode alone must cause the
        // refusal. A link in a zip keeps its target as its bytes, here /etc/passwd.
        const Walk walk =
            Read("Special.zip", ::maplens::testing::StoredZipWithMode(
                                    "Maps/DM-Special.ut2", Bytes("/etc/passwd"), c.mode));
        EXPECT_TRUE(walk.read) << walk.error;
        EXPECT_EQ(walk.refused, (Lines{std::string("Maps/DM-Special.ut2: ") + c.reason}));
        EXPECT_TRUE(walk.taken.empty());
    }
    // The same stored as a plain file is taken.
    const Walk plain = Read("Plain.zip", ::maplens::testing::StoredZipWithMode(
                                             "Maps/DM-Plain.ut2", Bytes("map"), 0100644));
    EXPECT_EQ(plain.taken, (Lines{"Maps/DM-Plain.ut2=map"}));
}

// Encryption counts against the member and not the pack: its name can still be read and is
// reported, and the walk succeeds.
TEST_F(PackReaderTest, EncryptedMembersAreRefused) {
    ArchiveOptions options;
    options.encrypted = true;
    const std::vector<std::uint8_t> bytes = BuildArchive(
        ArchiveFormat::Zip, {FileMember("Maps/DM-Secret.ut2", Bytes("secret"))}, options);
    ASSERT_FALSE(bytes.empty());
    const Walk walk = Read("Secret.zip", bytes);
    EXPECT_TRUE(walk.read) << walk.error;
    EXPECT_TRUE(walk.taken.empty());
    EXPECT_EQ(walk.refused, (Lines{"Maps/DM-Secret.ut2: it is encrypted"}));
}

TEST_F(PackReaderTest, ABombIsRefusedBeforeItInflates) {
    // 8 MiB of zeros deflate to some 8 KiB: more than a hundred to one, where the pack may
    // inflate to 1 MiB at least.
    const std::vector<std::uint8_t> zeros(std::size_t{8} << 20, 0);
    PackLimits limits;
    // A hundred times some 8 KiB is about 800 KiB, less than the floor of 1 MiB, so the floor is
    // the bound that the 8 MiB exceed.
    limits.inflation = 100;
    // With the sizes after the bytes the reader cannot know the size beforehand and must notice
    // the excess while inflating.
    for (const bool unsized : {false, true}) {
        // "none" skips every member. The error stays the same, so a member that nobody wants
        // counts towards the limit too.
        for (const std::string wanted : {"", "none"}) {
            SCOPED_TRACE(std::string(unsized ? "sizes after the bytes" : "sizes before the bytes") +
                         (wanted.empty() ? ", read" : ", skipped"));
            ArchiveOptions options;
            options.unsized = unsized;
            // The empty DM-After shows that the walk ends at the bomb: if it went on, the run that
            // reads everything would take it.
            const std::vector<std::uint8_t> bytes = BuildArchive(
                ArchiveFormat::Zip,
                {FileMember("Maps/DM-Bomb.ut2", zeros), FileMember("Maps/DM-After.ut2", {})},
                options);
            ASSERT_FALSE(bytes.empty());
            const Walk walk = Read("Bomb.zip", bytes, wanted, limits);
            EXPECT_FALSE(walk.read);
            EXPECT_EQ(walk.error,
                      "Maps/DM-Bomb.ut2: the pack inflates to more than 100 times its size");
            EXPECT_TRUE(walk.taken.empty());
        }
    }
    const Walk sevenZip =
        Read("Bomb.7z", BuildArchive(ArchiveFormat::SevenZip, {FileMember("DM-Bomb.ut2", zeros)}),
             "", limits);
    EXPECT_FALSE(sevenZip.read);
    EXPECT_EQ(sevenZip.error, "DM-Bomb.ut2: the pack inflates to more than 100 times its size");
}

// Unlike the inflation limit, which ends the walk, the limit on a member's size refuses only that
// member.
TEST_F(PackReaderTest, AMemberLargerThanTheLimitIsRefused) {
    // Random bytes do not compress: the pack is as large as the member.
    PackLimits limits;
    limits.memberBytes = std::uint64_t{1} << 20;
    // One byte more than the limit, the smallest size that must be refused.
    std::vector<std::uint8_t> large(limits.memberBytes + 1);
    std::uint32_t state = 1;
    // A fixed start gives the same bytes in each run. The top byte of the state is used because
    // the low bits of such a generator repeat quickly; the lowest one merely alternates.
    for (std::uint8_t& b : large) b = std::uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    ArchiveOptions options;
    // Stored uncompressed, the pack is slightly larger than its contents, so the inflation limit
    // cannot be what refuses the member.
    options.store = true;
    for (const bool unsized : {false, true}) {
        SCOPED_TRACE(unsized ? "sizes after the bytes" : "sizes before the bytes");
        options.unsized = unsized;
        const Walk walk = Read("Large.zip",
                               BuildArchive(ArchiveFormat::Zip,
                                            {FileMember("Maps/DM-Large.ut2", large),
                                             FileMember("Maps/DM-Small.ut2", Bytes("s"))},
                                            options),
                               "", limits);
        EXPECT_TRUE(walk.read) << walk.error;
        EXPECT_EQ(walk.refused, (Lines{"Maps/DM-Large.ut2: it holds more than 1 MiB"}));
        // DM-Small follows the refused member, so the reader must find its way to the next one,
        // even where the size was not known in advance.
        EXPECT_EQ(walk.taken, (Lines{"Maps/DM-Small.ut2=s"}));
    }
}

TEST_F(PackReaderTest, TooManyMembersAreRefusedWhole) {
    std::vector<ArchiveMember> members;
    // The loop includes 1000 and so makes 1001 members, one more than the limit.
    for (std::size_t i = 0; i <= 1000; ++i) members.push_back(FileMember(std::to_string(i), {}));
    ArchiveOptions options;
    options.store = true;
    PackLimits limits;
    limits.members = 1000;
    const Walk walk =
        Read("Many.zip", BuildArchive(ArchiveFormat::Zip, members, options), "none", limits);
    EXPECT_FALSE(walk.read);
    EXPECT_EQ(walk.error, "the pack holds more than 1000 members");
    // The first 1000 members were offered before the next one broke the limit: members are counted
    // during the walk, so a visitor may have seen some before the whole pack is refused.
    EXPECT_EQ(walk.offered.size(), 1000u);
    // Leaves exactly 1000 members, which the limit still allows.
    members.pop_back();
    EXPECT_TRUE(
        Read("Enough.zip", BuildArchive(ArchiveFormat::Zip, members, options), "none", limits)
            .read);
}

TEST_F(PackReaderTest, CutShortOrDamagedArchivesAreRefused) {
    std::vector<std::uint8_t> text;
    for (int i = 0; i < 20000; ++i) {
        // The factor and the modulus share no divisor, so the numbers repeat only after 10007
        // lines: 0, 7919, 5831 and so on. The text therefore compresses poorly and most of the
        // archive is member data.
        const std::string line = "line " + std::to_string(i * 7919 % 10007) + "\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    const std::vector<ArchiveMember> members = {FileMember("Maps/DM-A.ut2", text),
                                                FileMember("Maps/DM-B.ut2", text)};
    for (const ArchiveFormat format : {ArchiveFormat::Zip, ArchiveFormat::SevenZip}) {
        const bool zip = format == ArchiveFormat::Zip;
        const std::string name = zip ? "Broken.zip" : "Broken.7z";
        const std::vector<std::uint8_t> whole = BuildArchive(format, members);
        ASSERT_FALSE(whole.empty());
        // Both formats keep their directory at the end, so the first half has lost it.
        std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + long(whole.size() / 2));
        std::vector<std::uint8_t> damaged = whole;
        // A quarter of the way in lies the data of the members. XOR with a value other than zero
        // changes each of the 64 bytes.
        for (std::size_t i = 0; i < 64; ++i) damaged[whole.size() / 4 + i] ^= 0x5A;
        for (const auto& [what, bytes] : {std::pair{"cut", cut}, std::pair{"damaged", damaged}}) {
            SCOPED_TRACE(std::string(zip ? "zip " : "7z ") + what);
            const Walk walk = Read(name, bytes);
            EXPECT_FALSE(walk.read);
            EXPECT_FALSE(walk.error.empty());
            // Nothing taken is other than its true bytes.
            for (const std::string& line : walk.taken) {
                // A member read before the break may have been taken, but only whole. Neither the
                // names nor the text hold a "=", so the first one ends the name.
                EXPECT_EQ(line.substr(line.find('=') + 1), std::string(text.begin(), text.end()));
            }
        }
    }
}
#endif

}  // namespace
}  // namespace maplens
