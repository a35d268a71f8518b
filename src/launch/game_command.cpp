/*
 * Turns the options panel into the game's command line in two steps. ConvertOptionNumbers comes
 * first and either names the field that is no number or yields the OptionNumbers that the builders
 * need. BuildProgramCommand then takes the numbers from there, and only the game type and the
 * checks from LaunchOptions, so the typed number text never reaches the line. BuildGameCommand
 * merely works out the executable's path and hands the rest on.
 */
#include "launch/game_command.h"

#include <optional>

#include "launch/numeric_reading.h"

namespace maplens {
namespace {

struct GameTypeRow {
    const char* letters;  // the first two letters of the caption, in capitals
    QStringList items;
};

const GameTypeRow kGameTypes[] = {
    {"DE", {QStringLiteral("DeathMatch"), QStringLiteral("TeamGame")}},
    {"CT", {QStringLiteral("CTFGame")}},
    {"BO", {QStringLiteral("BombingRun")}},
    {"DO", {QStringLiteral("DoubleDom")}},
};

// Reads the text as a number and writes it out again, so that different spellings of one value
// give the same text on the command line.
std::optional<QString> PlainNumber(const QString& text) {
    const std::optional<double> number = ParseWholeNumber(text.toStdString());
    if (!number) return std::nullopt;
    return QString::fromStdString(ShortestDecimal(*number));
}

QString TrueFalse(bool on) {
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

}  // namespace

QStringList GameTypeItems(const QString& gameCaption) {
    if (gameCaption.size() < 2) return {};
    // Upper case here matches the table's capitals: "ctf" becomes "CT" and gives CTFGame.
    const QString letters = gameCaption.left(2).toUpper();
    for (const GameTypeRow& row : kGameTypes) {
        if (letters == QLatin1String(row.letters)) return row.items;
    }
    return {};
}

std::variant<OptionNumbers, NotANumber> ConvertOptionNumbers(const LaunchOptions& options) {
    struct Field {
        const QString& text;
        const char* caption;
        // The member pointer ties each text to the place its result goes, so one loop serves all
        // four fields.
        QString OptionNumbers::*number;
    };
    // The order of the rows decides which caption is reported when several fields are wrong.
    const Field fields[] = {
        {options.numberOfBots, "Number of Bots", &OptionNumbers::numberOfBots},
        {options.maxLives, "Max lives", &OptionNumbers::maxLives},
        {options.timeLimit, "Time limit", &OptionNumbers::timeLimit},
        {options.scoreLimit, "Score limit", &OptionNumbers::scoreLimit},
    };
    OptionNumbers numbers;
    for (const Field& field : fields) {
        std::optional<QString> number = PlainNumber(field.text);
        if (!number) return NotANumber{QString::fromLatin1(field.caption)};
        numbers.*field.number = *number;
    }
    // The skill is a list index, not typed text, so it needs no parsing and cannot fail.
    numbers.botSkill = QString::number(options.botSkill);
    return numbers;
}

GameCommand BuildGameCommand(const QString& gameFolder, const QString& mapPath,
                             const LaunchOptions& options, const OptionNumbers& numbers) {
    return BuildProgramCommand(gameFolder + QLatin1Char('\\') + QLatin1String(kGameExecutable),
                               mapPath, options, numbers);
}

GameCommand BuildProgramCommand(const QString& executable, const QString& mapPath,
                                const LaunchOptions& options, const OptionNumbers& numbers) {
    GameCommand command;
    command.executable = executable;
    // A reference into the result: everything appended to it below lands in command.arguments.
    QString& line = command.arguments;
    line = mapPath;
    // The selected item completes the class name: CTFGame gives "?game=XGame.xCTFGame". With none
    // selected the option is left out altogether.
    if (!options.gameType.isEmpty()) line += QStringLiteral("?game=XGame.x") + options.gameType;
    line += QStringLiteral("?NumBots=") + numbers.numberOfBots;
    line += QStringLiteral("?Difficulty=") + numbers.botSkill;
    line += QStringLiteral("?MaxLives=") + numbers.maxLives;
    line += QStringLiteral("?TimeLimit=") + numbers.timeLimit;
    line += QStringLiteral("?GoalScore=") + numbers.scoreLimit;
    // The checks are read by position, so their order in LaunchOptions must stay the same as here.
    line += QStringLiteral("?AllowTaunts=") + TrueFalse(options.checks[0]);
    line += QStringLiteral("?ForceRespawn=") + TrueFalse(options.checks[1]);
    line += QStringLiteral("?WeaponStay=") + TrueFalse(options.checks[2]);
    line += QStringLiteral("?PlayersMustBeReady=") + TrueFalse(options.checks[3]);
    line += QStringLiteral("?Translocator=") + TrueFalse(options.checks[4]);
    return command;
}

QString MapFolderOf(const QString& gameFolder) {
    // Only the length is tested, not the ending. C:\UT2003\System loses six characters and becomes
    // C:\UT2003\MAPS, the separator being kept from the original.
    if (gameFolder.size() < kSystemFolderLength) return QString();
    return gameFolder.chopped(kSystemFolderLength) + QStringLiteral("MAPS");
}

}  // namespace maplens
