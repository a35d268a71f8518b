// The settings file `katalog.ini` as bytes: twelve positional lines, each ended by CR LF, no keys.
//
//   1  the folder being browsed        7  friendly fire (text)
//   2  bot skill (integer form)        8  allow taunts (integer form, 0 or 1)
//   3  number of bots (text)           9  force respawn
//   4  max lives (text)               10  weapon stay
//   5  time limit (text)              11  players must be ready
//   6  score limit (text)             12  use translocator
//
// Texts are written as typed, in the system's 8-bit encoding; the integer form is a blank or a
// minus sign, the digits and a blank (" 3 ", "-1 "). Reading checks every number line against its
// bounds. Plain C++, so that any bytes can be fed to the reader.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace maplens {

inline constexpr int kSettingsLines = 12;
inline constexpr int kCheckBoxes = 5;

// The twelve values. Texts are bytes in the system's 8-bit encoding.
struct SettingsRecord {
    std::string folder;  // empty after reading: the program's folder
    int botSkill = 0;    // index of the selected skill; -1 when none is selected
    std::string numberOfBots = "0";
    std::string maxLives = "0";
    std::string timeLimit = "0";
    std::string scoreLimit = "0";
    std::string friendlyFire = "0";
    std::array<bool, kCheckBoxes> checks{};  // allow taunts ... use translocator

    bool operator==(const SettingsRecord&) const = default;
};

// Accepted ranges; a number outside them reads as 0.
inline constexpr double kMaxBotSkill = 7;
inline constexpr double kMaxNumberOfBots = 49;
inline constexpr double kMaxLimit = 9999;  // max lives, time and score limit, friendly fire

// The first twelve lines of `file`. A line ends at CR LF, at a CR alone or at a LF alone (the
// file is written with CR LF, but may have been saved by another editor). Lines past the end of
// the file are empty.
std::array<std::string, kSettingsLines> SplitSettingsLines(std::string_view file);

// The whole file for `record`.
std::string FormatSettings(const SettingsRecord& record);

// The values of `file` as the window shows them: each number line read, replaced by 0 when
// outside its bounds (strict comparisons before rounding), the skill and the boxes rounded
// halves to even, the number fields in their shortest decimal form.
SettingsRecord ParseSettings(std::string_view file);

// " 3 ", "-1 ".
std::string IntegerForm(int value);

}  // namespace maplens
