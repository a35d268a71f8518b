// Reading a string value from a registry file that Wine writes (`system.reg` of a prefix):
//
//   WINE REGISTRY Version 2
//   #arch=win64
//   [Software\\Unreal Technology\\Installed Apps\\UT2003] 1797148303
//   #time=1dd8ad6cbeab620
//   "Folder"="C:\\UT2003\\System"
//
// Keys are relative to the hive, one line `[Path] timestamp` each, followed by their values up to
// the next key. Names and string data escape a backslash and a quote with a backslash and any
// other character as \xNNNN (its UTF-16 code, one to four hex digits), \ooo (octal) or a C escape
// (\n, \t ...). Key and value names match without regard to case. Plain C++, so that any bytes
// can be fed to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace maplens::platform {

// True when `file` starts with the header Wine writes.
bool IsWineRegistry(std::string_view file);

// True when the file belongs to a 64-bit prefix ("#arch=win64" before the first key).
bool IsWin64Registry(std::string_view file);

// The data of the string value `valueName` of the key `keyPath` (single backslashes between its
// parts). No value when the file is not a Wine registry file, the key or the value is missing,
// the value is not a string (REG_SZ or REG_EXPAND_SZ), or its text is broken.
std::optional<std::u16string> FindWineRegistryString(std::string_view file,
                                                     std::string_view keyPath,
                                                     std::string_view valueName);

// The "Folder" value of a game's installation entry, Software\Unreal Technology\Installed
// Apps\`game` ("UT2003" or "UT2004"), as the game's installer records it: in a 64-bit prefix
// first where a 32-bit installer writes (Software\Wow6432Node\...), then the plain key.
std::optional<std::u16string> FindWineGameFolder(std::string_view file,
                                                 std::string_view game = "UT2003");

}  // namespace maplens::platform
