// The game type list, the conversion of the panel's numbers, the command line and the map
// folder rule.
#include "launch/game_command.h"

#include <ostream>

#include "gtest/gtest.h"

// Googletest finds this by the argument's type, so it has to stand in the global namespace with
// QString, not in maplens. The quotes make blanks at either end visible in a failure.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace maplens {
namespace {

// Only the first two characters decide, in any letter case: dOUBLE counts as DO and gives
// DoubleDom, while DE gives two items. Blanks aren't trimmed, so " DE" begins with a blank and a D
// and gives nothing.
TEST(GameTypeItemsTest, FirstTwoLettersInCapitals) {
    struct Row {
        const char* caption;
        QStringList items;
    };
    const Row rows[] = {
        {"DeathMatch", {"DeathMatch", "TeamGame"}},
        {"deathmatch", {"DeathMatch", "TeamGame"}},
        {"De", {"DeathMatch", "TeamGame"}},
        {"CTFGame", {"CTFGame"}},
        {"ctf", {"CTFGame"}},
        {"BombingRun", {"BombingRun"}},
        {"DoubleDom", {"DoubleDom"}},
        {"dOUBLE", {"DoubleDom"}},
        {"TeamGame", {}},  // other letters
        {"Unreal Tournament 2003", {}},
        {"D", {}},  // shorter than two letters
        {"", {}},
        {" DE", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caption);
        EXPECT_EQ(GameTypeItems(QString::fromLatin1(row.caption)), row.items);
    }
}

// The number fields hold text, as typed in the panel, except the skill, which is an int. The five
// checks stand in the order of the command line: AllowTaunts, ForceRespawn, WeaponStay,
// PlayersMustBeReady, Translocator.
LaunchOptions ExampleOptions() {
    LaunchOptions options;
    options.gameType = QStringLiteral("DeathMatch");
    options.numberOfBots = QStringLiteral("7");
    options.botSkill = 3;
    options.maxLives = QStringLiteral("0");
    options.timeLimit = QStringLiteral("20");
    options.scoreLimit = QStringLiteral("25");
    options.checks = {true, false, true, false, true};
    return options;
}

// Takes the two steps in their needed order, conversion and then building, so it suits only
// options whose numbers all convert.
QString LineFor(const LaunchOptions& options,
                const QString& mapPath = QStringLiteral("C:\\UT2003\\Maps\\DM-Example.ut2")) {
    const auto numbers = ConvertOptionNumbers(options);
    // ASSERT can't be used in a function that returns a value. If the conversion failed, this
    // records it and std::get then throws, which ends the test.
    EXPECT_TRUE(std::holds_alternative<OptionNumbers>(numbers));
    return BuildGameCommand(QStringLiteral("C:\\UT2003\\System"), mapPath, options,
                            std::get<OptionNumbers>(numbers))
        .Line();
}

TEST(GameCommandTest, TheExampleLine) {
    EXPECT_EQ(LineFor(ExampleOptions()),
              "C:\\UT2003\\System\\ut2003.exe C:\\UT2003\\Maps\\DM-Example.ut2"
              "?game=XGame.xDeathMatch?NumBots=7?Difficulty=3?MaxLives=0?TimeLimit=20"
              "?GoalScore=25?AllowTaunts=True?ForceRespawn=False?WeaponStay=True"
              "?PlayersMustBeReady=False?Translocator=True");
    // The same command seen in its parts: Line is the executable, a blank and the arguments, and
    // the arguments begin with the map path.
    const OptionNumbers numbers = std::get<OptionNumbers>(ConvertOptionNumbers(ExampleOptions()));
    const GameCommand command = BuildGameCommand(
        "C:\\UT2003\\System", "C:\\UT2003\\Maps\\DM-Example.ut2", ExampleOptions(), numbers);
    EXPECT_EQ(command.executable, "C:\\UT2003\\System\\ut2003.exe");
    EXPECT_TRUE(command.arguments.startsWith("C:\\UT2003\\Maps\\DM-Example.ut2?game="));
}

TEST(GameCommandTest, OptionVariants) {
    struct Row {
        const char* name;
        // A lambda without captures converts to this plain function pointer, so each row can carry
        // its own change to the example.
        void (*change)(LaunchOptions&);
        const char* expectedTail;  // the line from the map path's end on
    };
    // Without a game type the whole ?game= option is dropped, not left empty, and the map path is
    // followed directly by ?NumBots. A skill of -1 is passed on as it is.
    const Row rows[] = {
        {"all unchecked", [](LaunchOptions& o) { o.checks = {}; },
         "?game=XGame.xDeathMatch?NumBots=7?Difficulty=3?MaxLives=0?TimeLimit=20?GoalScore=25"
         "?AllowTaunts=False?ForceRespawn=False?WeaponStay=False?PlayersMustBeReady=False"
         "?Translocator=False"},
        {"no game type", [](LaunchOptions& o) { o.gameType.clear(); },
         "?NumBots=7?Difficulty=3?MaxLives=0?TimeLimit=20?GoalScore=25?AllowTaunts=True"
         "?ForceRespawn=False?WeaponStay=True?PlayersMustBeReady=False?Translocator=True"},
        {"ctf", [](LaunchOptions& o) { o.gameType = "CTFGame"; },
         "?game=XGame.xCTFGame?NumBots=7?Difficulty=3?MaxLives=0?TimeLimit=20?GoalScore=25"
         "?AllowTaunts=True?ForceRespawn=False?WeaponStay=True?PlayersMustBeReady=False"
         "?Translocator=True"},
        {"negative, fractional and padded numbers",
         [](LaunchOptions& o) {
             // The text goes through a number and back, which drops the blanks and the leading
             // zero: " 05 " becomes 5. In the same way 2.50 becomes 2.5 and -.5 becomes -0.5.
             o.numberOfBots = " 05 ";
             o.botSkill = 0;
             o.maxLives = "-3";
             o.timeLimit = "2.50";
             o.scoreLimit = "-.5";
             // The opposite of the example's checks, so each switch is seen both as True and as
             // False.
             o.checks = {false, true, false, true, false};
         },
         "?game=XGame.xDeathMatch?NumBots=5?Difficulty=0?MaxLives=-3?TimeLimit=2.5"
         "?GoalScore=-0.5?AllowTaunts=False?ForceRespawn=True?WeaponStay=False"
         "?PlayersMustBeReady=True?Translocator=False"},
        {"no skill selected", [](LaunchOptions& o) { o.botSkill = -1; },
         "?game=XGame.xDeathMatch?NumBots=7?Difficulty=-1?MaxLives=0?TimeLimit=20?GoalScore=25"
         "?AllowTaunts=True?ForceRespawn=False?WeaponStay=True?PlayersMustBeReady=False"
         "?Translocator=True"},
    };
    const QString head = "C:\\UT2003\\System\\ut2003.exe C:\\UT2003\\Maps\\DM-Example.ut2";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts from the example again for each row, so no change carries over to the next.
        LaunchOptions options = ExampleOptions();
        row.change(options);
        EXPECT_EQ(LineFor(options), head + row.expectedTail);
    }
}

TEST(GameCommandTest, NoQuotesAroundPaths) {
    // Blanks, the semicolon, the dollar sign and the apostrophe must come through unchanged, with
    // nothing quoted or escaped.
    const QString line = LineFor(ExampleOptions(), "C:\\Program Files\\UT2003\\Maps\\DM A;$'.ut2");
    EXPECT_TRUE(line.startsWith(
        "C:\\UT2003\\System\\ut2003.exe C:\\Program Files\\UT2003\\Maps\\DM A;$'.ut2?game="));
}

TEST(GameCommandTest, AFieldWithoutANumberIsNamedByItsCaption) {
    struct Row {
        const char* name;
        void (*change)(LaunchOptions&);
        const char* caption;
    };
    const Row rows[] = {
        {"empty bots", [](LaunchOptions& o) { o.numberOfBots = ""; }, "Number of Bots"},
        {"letters", [](LaunchOptions& o) { o.maxLives = "ab"; }, "Max lives"},
        {"blank", [](LaunchOptions& o) { o.timeLimit = "  "; }, "Time limit"},
        {"trailing text", [](LaunchOptions& o) { o.scoreLimit = "25x"; }, "Score limit"},
        {"first in panel order",
         [](LaunchOptions& o) {
             // Two fields are wrong here and only one is reported: the time limit, which comes
             // before the score limit in the panel, whatever the order of these assignments.
             o.scoreLimit = "";
             o.timeLimit = "?";
         },
         "Time limit"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LaunchOptions options = ExampleOptions();
        row.change(options);
        const auto numbers = ConvertOptionNumbers(options);
        // Stops before std::get, which would throw if the numbers had converted after all.
        ASSERT_TRUE(std::holds_alternative<NotANumber>(numbers));
        EXPECT_EQ(std::get<NotANumber>(numbers).caption, row.caption);
    }
}

TEST(MapFolderTest, SystemFolderGivesItsMapsSibling) {
    // The last six characters, the length of System, give way to MAPS: of these 16 characters the
    // first 10 stay, up to and including the backslash. For a bare "System" nothing is left in
    // front.
    EXPECT_EQ(MapFolderOf("C:\\UT2003\\System"), "C:\\UT2003\\MAPS");
    EXPECT_EQ(MapFolderOf("D:\\Gry\\Turniej \u00dc\\System"), "D:\\Gry\\Turniej \u00dc\\MAPS");
    EXPECT_EQ(MapFolderOf("System"), "MAPS");
    EXPECT_EQ(MapFolderOf("C:\\ab"), "");  // shorter than six characters
}

}  // namespace
}  // namespace maplens
