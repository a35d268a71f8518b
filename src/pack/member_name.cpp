/*
 * Turns the raw names found in a pack into relative paths that mean the same file on every system,
 * or gives the reason for refusing them. A pack reader first passes a raw name through
 * MakeSafeMemberName and then gives the result to the pack's MemberNameSet, which compares names
 * by their case-folded form. That order is needed: the set sees two spellings as one only after
 * separators and empty parts have been evened out. PrintableMemberName stands apart and makes a
 * raw name fit for a message, refused or not.
 */
#include "pack/member_name.h"

#include <array>
#include <cstdio>

#include "package/game_packages.h"

namespace maplens {
namespace {

// Names Windows gives its devices in every folder, with any extension: a file so named cannot
// be made there, and a write to it reaches the device.
constexpr std::array<std::string_view, 22> kDeviceNames = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

bool IsDeviceName(std::string_view part) {
    // Only the text before the first dot counts: "Con.tar.txt" gives "con" and is refused, while
    // "com10" and "console.u" match no entry as a whole and pass.
    const std::string stem = FoldCase(part.substr(0, part.find('.')));
    for (const std::string_view device : kDeviceNames) {
        if (stem == device) return true;
    }
    return false;
}

// Returns false so that a caller can set the reason and leave in one statement.
bool Refuse(std::string* why, const char* reason) {
    *why = reason;
    return false;
}

}  // namespace

// `System\./Foo.u` is cut into "System", "." and "Foo.u" and becomes "System/Foo.u". After a
// refusal `safe` may hold the parts joined so far, so use it only when the result is true.
bool MakeSafeMemberName(std::string_view raw, std::string* safe, std::string* why) {
    safe->clear();
    if (raw.size() > kMaxMemberName) return Refuse(why, "the name is too long");
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) return Refuse(why, "the name holds a NUL byte");
        if (byte < 32 || byte == 127) return Refuse(why, "the name holds a control character");
        if (c == ':') return Refuse(why, "the name holds a drive letter or a colon");
    }
    if (raw.empty()) return Refuse(why, "the name names no file");
    // Needs its own test: the loop drops empty parts, so "/a/b" would quietly turn into "a/b". The
    // check for an empty name has to come before it, as front() needs a character.
    if (raw.front() == '/' || raw.front() == '\\')
        return Refuse(why, "the name is an absolute path");
    std::size_t start = 0;
    // `start` may equal the size, after a trailing slash, and then gives one last empty part. For
    // "a/" it goes 0, 2, 3 and stops before substr could throw.
    while (start <= raw.size()) {
        std::size_t end = raw.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = raw.size();
        const std::string_view part = raw.substr(start, end - start);
        start = end + 1;
        // "." is dropped before the test for a trailing dot below, which would refuse it.
        if (part.empty() || part == ".") continue;
        if (part == "..") return Refuse(why, "the name leads out of its folder (\"..\")");
        if (part.back() == '.' || part.back() == ' ') {
            return Refuse(why, "a part of the name ends in a dot or a blank");
        }
        if (IsDeviceName(part)) return Refuse(why, "a part of the name is a Windows device name");
        if (!safe->empty()) safe->push_back('/');
        safe->append(part);
    }
    if (safe->empty()) return Refuse(why, "the name names no file");
    return true;
}

std::string PrintableMemberName(std::string_view raw) {
    std::string printable;
    for (const char c : raw) {
        // Through unsigned char, since a plain char can be negative: the bytes of UTF-8 letters
        // would then count as below 32 and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) {
            // Four characters and the closing NUL: byte 10 becomes \x0A.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            printable += escaped;
        } else {
            printable.push_back(c);
        }
    }
    return printable;
}

bool MemberNameSet::Add(const std::string& name, std::string* why) {
    // emplace leaves an existing entry alone, so the first spelling stays and is the one named.
    // After "Maps/A.ut2", "maps/a.ut2" is refused with the first name in the message.
    const auto [at, added] = names_.emplace(FoldCase(name), name);
    if (added) return true;
    *why = at->second == name ? "the pack holds this name twice"
                              : "the name differs only in letter case from " + at->second;
    return false;
}

}  // namespace maplens
