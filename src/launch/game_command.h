// The game's command line: the game type list of a map, the options panel's numbers, the map
// folder rule and the line itself, "<folder>\ut2003.exe <map path>?Name=Value...".
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <variant>

namespace maplens {

inline constexpr char kGameExecutable[] = "ut2003.exe";
// The installation entry names the game's System folder; the map folder is its sibling.
inline constexpr int kSystemFolderLength = 6;  // "System"

// The items of the game type list for a map's game type caption, by its first two letters in
// capitals: DeathMatch and TeamGame for "DE", CTFGame for "CT", BombingRun for "BO", DoubleDom
// for "DO", none for anything else. The first item is the one selected.
QStringList GameTypeItems(const QString& gameCaption);

// The options panel as the launch reads it.
struct LaunchOptions {
    QString gameType;  // text of the selected game type, empty when none is selected
    QString numberOfBots;
    int botSkill = 0;  // index of the selected skill
    QString maxLives;
    QString timeLimit;
    QString scoreLimit;
    std::array<bool, 5> checks{};  // allow taunts, force respawn, weapon stay, players must be
                                   // ready, use translocator
};

// The numbers of the panel as they go on the command line.
struct OptionNumbers {
    QString numberOfBots, botSkill, maxLives, timeLimit, scoreLimit;
};

// The caption of a field whose text is not a number.
struct NotANumber {
    QString caption;
};

// Converts the four number fields (their whole text, blanks around it allowed) to plain decimal
// form: "007" gives "7", " 5 " gives "5", "-2.50" gives "-2.5". The first field that holds no
// number is reported by its caption, in the panel's order.
std::variant<OptionNumbers, NotANumber> ConvertOptionNumbers(const LaunchOptions& options);

// The command line in its two parts: the executable, then everything from the map path on.
struct GameCommand {
    QString executable;
    QString arguments;
    // The single line: executable, one blank, arguments.
    QString Line() const { return executable + QLatin1Char(' ') + arguments; }
};

// The command line for `mapPath` with the game of `gameFolder` (its System folder, without the
// terminating character). No quotation marks are added.
GameCommand BuildGameCommand(const QString& gameFolder, const QString& mapPath,
                             const LaunchOptions& options, const OptionNumbers& numbers);
// The same line for the game's program `executable`, as the game sees it.
GameCommand BuildProgramCommand(const QString& executable, const QString& mapPath,
                                const LaunchOptions& options, const OptionNumbers& numbers);

// The game's map folder: `gameFolder` less its last six characters, then "MAPS". Empty when the
// folder is too short to have a System folder at its end.
QString MapFolderOf(const QString& gameFolder);

}  // namespace maplens
