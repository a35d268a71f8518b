// The names of a pack's members, made safe before anything is done with them. A pack is outside
// input: its names decide where its files land in the game's folders, so a name that could reach
// outside them, or mean another file on another system, is refused, never repaired.
//
// A name becomes a relative path of plain parts joined by '/': a backslash is a folder separator
// (Windows tools write names so), and empty and "." parts are dropped. Refused, each with its
// reason: a NUL or any other control byte, an absolute path, a drive letter or any other colon
// (a Windows stream name), a ".." part, a part ending in a dot or a blank or named as a Windows
// device (CON, NUL, COM1, ...), nothing left, a name longer than kMaxMemberName bytes. Two names
// that differ only in letter case are one file on Windows and in the game's own lookups: the
// second is refused. Plain C++; no Qt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace maplens {

// Longer names are no file of the game's: its folders are a few levels deep.
inline constexpr std::size_t kMaxMemberName = 1024;

// `raw` as a safe relative path into `safe`; false with `why` set when it is refused.
bool MakeSafeMemberName(std::string_view raw, std::string* safe, std::string* why);

// `raw` for a message: bytes below 32 and 127 as \xNN, the rest as they are.
std::string PrintableMemberName(std::string_view raw);

// The names of one pack seen so far, without regard to letter case.
class MemberNameSet {
  public:
    // Adds the safe name `name`; false, with `why` naming the other, when a name that differs
    // from it only in letter case was added before (the same name twice is refused as well).
    bool Add(const std::string& name, std::string* why);

  private:
    std::unordered_map<std::string, std::string> names_;  // by folded name
};

}  // namespace maplens
