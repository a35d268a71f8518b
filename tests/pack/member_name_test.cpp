// The member names of a pack: safe names with their one spelling, refused names with the reason,
// and names that differ only in letter case.
#include "pack/member_name.h"

#include <gtest/gtest.h>

#include <string>

namespace maplens {
namespace {

TEST(MemberNameTest, SafeNamesBecomeRelativePathsJoinedBySlashes) {
    struct Case {
        std::string raw;
        std::string safe;
    };
    const Case cases[] = {
        {"Maps/DM-Foo.ut2", "Maps/DM-Foo.ut2"},
        {"Maps\\DM-Foo.ut2", "Maps/DM-Foo.ut2"},  // as Windows tools write names
        {"DM-Foo/Maps\\DM-Foo.ut2", "DM-Foo/Maps/DM-Foo.ut2"},
        {"./Maps//DM-Foo.ut2", "Maps/DM-Foo.ut2"},  // empty and "." parts dropped
        {"DM-Foo.ut2", "DM-Foo.ut2"},
        {"..foo/a..b.utx", "..foo/a..b.utx"},  // dots inside a part are plain
        {"Maps/", "Maps"},
        {"Textures/Console.utx", "Textures/Console.utx"},  // a device's name begins it only
        {"Ünïcode/Карта.ut2", "Ünïcode/Карта.ut2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        std::string safe, why;
        ASSERT_TRUE(MakeSafeMemberName(c.raw, &safe, &why)) << why;
        EXPECT_EQ(safe, c.safe);
    }
}

TEST(MemberNameTest, UnsafeNamesAreRefusedWithTheirReason) {
    struct Case {
        std::string raw;
        std::string reason;  // a part of the reason
    };
    const Case cases[] = {
        {"../System/Core.u", "\"..\""},
        {"Maps/../../evil.u", "\"..\""},
        {"Maps\\..\\..\\evil.u", "\"..\""},
        {"/etc/passwd", "absolute"},
        {"\\Windows\\evil.dll", "absolute"},
        {"C:\\Windows\\evil.dll", "drive letter"},
        {"C:evil.dll", "drive letter"},
        {"Maps/DM-Foo.ut2:stream", "colon"},
        {std::string("Maps/DM-Foo.ut2\0.txt", 21), "NUL"},
        {"Maps/DM\nFoo.ut2", "control"},
        {"Maps/DM\x7F.ut2", "control"},
        {"", "no file"},
        {"./", "no file"},
        {"//", "absolute"},
        {"Maps./DM-Foo.ut2", "dot"},  // Windows drops the dot: another folder
        {"Maps/DM-Foo.ut2 ", "blank"},
        {"Maps/CON", "device"},
        {"Maps/nul.ut2", "device"},
        {"LPT1.utx", "device"},
        {std::string(kMaxMemberName + 1, 'a'), "too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PrintableMemberName(c.raw));
        std::string safe = "left", why;
        EXPECT_FALSE(MakeSafeMemberName(c.raw, &safe, &why)) << safe;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_TRUE(safe.empty() || safe != "left");
    }
}

TEST(MemberNameTest, PrintableNamesShowControlBytes) {
    EXPECT_EQ(PrintableMemberName(std::string("a\0b\n\x7F", 5)), "a\\x00b\\x0A\\x7F");
    EXPECT_EQ(PrintableMemberName("Maps/DM-Foo.ut2"), "Maps/DM-Foo.ut2");
}

TEST(MemberNameTest, NamesDifferingOnlyInLetterCaseAreRefused) {
    MemberNameSet names;
    std::string why;
    EXPECT_TRUE(names.Add("Maps/DM-Foo.ut2", &why));
    EXPECT_TRUE(names.Add("Textures/Foo.utx", &why));
    EXPECT_FALSE(names.Add("maps/dm-foo.UT2", &why));
    EXPECT_EQ(why, "the name differs only in letter case from Maps/DM-Foo.ut2");
    EXPECT_FALSE(names.Add("Textures/Foo.utx", &why));
    EXPECT_EQ(why, "the pack holds this name twice");
    EXPECT_TRUE(names.Add("Maps/DM-Foo2.ut2", &why));
}

}  // namespace
}  // namespace maplens
