#include "ui/requirement_mark.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "support/game_fixture.h"
#include "support/package_builder.h"

namespace maplens::ui {
namespace {

using ::maplens::testing::MakeGame;
using ::maplens::testing::MapImporting;
using ::maplens::testing::PackageExporting;
using ::maplens::testing::UmodBuilder;
using ::maplens::testing::WriteBytes;

// The window as the mark sees it: what it shows, and the deferred calls and the answers of the
// checks, run when the test says.
class FakeView : public RequirementsView {
  public:
    void ShowRequirementMark(const QString& mark, const QString& details) override {
        this->mark = mark;
        this->details = details;
        shown = true;
    }
    void HideRequirementMark() override {
        shown = false;
        mark.clear();
        details.clear();
    }
    bool SelectionBusy() const override { return busy; }
    void Defer(std::function<void()> call) override { deferred.push_back(std::move(call)); }
    void Deliver(std::function<void()> call) override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            delivered_.push_back(std::move(call));
        }
        arrived_.notify_all();
    }

    // Runs what was deferred so far (and not what those calls defer in turn).
    void RunDeferred() {
        std::deque<std::function<void()>> now;
        now.swap(deferred);
        for (auto& call : now) call();
    }

    // Waits for the answer of the check under way and runs it; false when none came.
    bool RunDelivered() {
        std::function<void()> call;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!arrived_.wait_for(lock, std::chrono::seconds(20),
                                   [this] { return !delivered_.empty(); })) {
                return false;
            }
            call = std::move(delivered_.front());
            delivered_.pop_front();
        }
        call();
        return true;
    }
    // Answers that have arrived and not run yet.
    std::size_t Pending() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return delivered_.size();
    }

    bool shown = false;
    bool busy = false;
    QString mark;
    QString details;
    std::deque<std::function<void()>> deferred;

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> delivered_;
};

class RequirementMarkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("maplens-mark-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root_);
        system_ = MakeGame(root_);
        WriteBytes(root_ / "Sounds" / "Boom.uax", PackageExporting({{"Sound", "Big"}}));
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    QString Map(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        WriteBytes(root_ / "Maps" / name, bytes);
        return QString::fromStdU16String((root_ / "Maps" / name).u16string());
    }
    std::function<QString()> Game() {
        return [this] {
            ++gameLookups_;
            return QString::fromStdU16String(system_.u16string());
        };
    }

    std::filesystem::path root_;
    std::filesystem::path system_;
    int gameLookups_ = 0;
};

TEST_F(RequirementMarkTest, ChecksOnlyOnceTheSelectionIsDone) {
    FakeView view;
    RequirementMark mark(view, Game());
    const QString lacking = Map("DM-Lacking.ut2", MapImporting({{"Sound", "Boom.Small"}}));
    view.shown = true;  // the mark of the map selected before
    view.busy = true;   // the selection is still at work
    mark.MapSelected(lacking);
    EXPECT_FALSE(view.shown);  // gone at once
    view.RunDeferred();
    EXPECT_FALSE(view.shown);  // not while the selection works
    EXPECT_EQ(view.deferred.size(), 1u);
    view.busy = false;
    view.RunDeferred();
    EXPECT_FALSE(view.shown);  // the check runs on its own thread; its answer comes by the loop
    ASSERT_TRUE(view.RunDelivered());
    EXPECT_TRUE(view.shown);
    EXPECT_EQ(view.mark, QStringLiteral("! Lacks 1 object"));
    EXPECT_EQ(view.details, QStringLiteral("Missing from Boom:\n  Sound Boom.Small"));

    // A check deferred for a map no longer selected does nothing.
    const QString complete = Map("DM-Complete.ut2", MapImporting({{"Sound", "Boom.Big"}}));
    mark.MapSelected(lacking);
    mark.MapSelected(complete);
    view.RunDeferred();
    ASSERT_TRUE(view.RunDelivered());
    EXPECT_FALSE(view.shown);
    EXPECT_EQ(gameLookups_, 1);  // the game's folder is asked once

    // Nor does the answer of a check whose map was left while it ran.
    mark.MapSelected(lacking);
    view.RunDeferred();
    mark.MapSelected(QString());
    ASSERT_TRUE(view.RunDelivered());
    EXPECT_FALSE(view.shown);
}

TEST_F(RequirementMarkTest, AnAnswerAfterTheMarkIsGoneDoesNothing) {
    FakeView view;
    {
        RequirementMark mark(view, Game());
        mark.Check(Map("DM-Lacking.ut2", MapImporting({{"Sound", "Boom.Small"}})));
        // The mark waits for its check as it goes.
        for (int i = 0; i < 2000 && view.Pending() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(view.RunDelivered());
    EXPECT_FALSE(view.shown);
}

TEST_F(RequirementMarkTest, MarksWhatTheGameCannotLoad) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> map;
        const char* mark;  // nullptr: nothing shows
        const char* details;
    };
    const Case cases[] = {
        {"DM-Complete.ut2", MapImporting({{"Sound", "Boom.Big"}}), nullptr, nullptr},
        {"DM-Absent.ut2",
         MapImporting({{"Sound", "Boom.Big"}, {"Texture", "Gone.A"}, {"Texture", "Away.B"}}),
         "! Lacks 2 packages", "Packages the game lacks:\n  Away\n  Gone"},
        {"DM-Newer.ut2", MapImporting({{"Sound", "Boom.Big"}}, 128), "! Newer game",
         "Made for a newer game: package version 128, the game has 119."},
        // A map of the newer game lacks that game's packages: the newer game is said first.
        {"DM-NewerAbsent.ut2", MapImporting({{"Sound", "Boom.Big"}, {"Texture", "Gone.A"}}, 128),
         "! Newer game",
         "Made for a newer game: package version 128, the game has 119.\n"
         "Packages the game lacks:\n  Gone"},
        {"DM-Broken.ut2", {0xC1, 0x83, 0x2A, 0x9E}, nullptr, nullptr},  // tables unreadable
    };
    FakeView view;
    RequirementMark mark(view, Game());
    for (const Case& c : cases) {
        for (const bool inPack : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inPack ? " in a pack" : ""));
            if (inPack) {
                // The same map as a member of an installer, read from it into memory alone; another
                // file comes first, so that the map's bytes do not start the pack.
                const std::vector<std::uint8_t> umod =
                    UmodBuilder()
                        .File("Help\\ReadMe.txt", {'h', 'i'})
                        .File(std::string("Maps\\") + c.name, c.map)
                        .Build();
                const QString pack = Map("Pack.umod", umod);
                mark.Check(pack, std::string("Maps/") + c.name);
            } else {
                mark.Check(Map(c.name, c.map));
            }
            ASSERT_TRUE(view.RunDelivered());
            EXPECT_EQ(view.shown, c.mark != nullptr);
            if (c.mark != nullptr) {
                EXPECT_EQ(view.mark, QString::fromUtf8(c.mark));
                EXPECT_EQ(view.details, QString::fromUtf8(c.details));
            }
        }
    }
}

TEST_F(RequirementMarkTest, NothingShowsWithoutTheGame) {
    FakeView view;
    RequirementMark mark(view, [] { return QString(); });
    view.shown = true;  // the mark of the map selected before
    mark.Check(Map("DM-Absent.ut2", MapImporting({{"Texture", "Gone.A"}})));
    EXPECT_FALSE(view.shown);
}

TEST_F(RequirementMarkTest, APackageInstalledMeanwhileCounts) {
    FakeView view;
    RequirementMark mark(view, Game());
    const QString map = Map("DM-Later.ut2", MapImporting({{"Texture", "Later.A"}}));
    mark.Check(map);
    ASSERT_TRUE(view.RunDelivered());
    EXPECT_TRUE(view.shown);
    WriteBytes(root_ / "Textures" / "Later.utx", PackageExporting({{"Texture", "A"}}));
    mark.Check(map);
    ASSERT_TRUE(view.RunDelivered());
    EXPECT_FALSE(view.shown);
}

// A map of the game's version that needs `package` alone.
MapRequirements NeedingOnly(RequiredPackage package) {
    MapRequirements requirements;
    requirements.gameVersion = 119;
    requirements.version = 119;
    requirements.needs.push_back(std::move(package));
    return requirements;
}

TEST(DescribeRequirementsTest, LongListsAreCut) {
    RequiredPackage package;
    package.name = "Big";
    package.file = std::filesystem::path("Big.utx");
    for (int i = 0; i < 40; ++i) package.missing.push_back("Texture Big.T" + std::to_string(i));
    const RequirementTexts texts = DescribeRequirements(NeedingOnly(package));
    EXPECT_EQ(texts.mark, QStringLiteral("! Lacks 40 objects"));
    const QStringList lines = texts.details.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 24);
    EXPECT_EQ(lines.back(), QStringLiteral("... and 18 more"));
}

TEST(DescribeRequirementsTest, APackageThatCannotBeReadSaysWhy) {
    RequiredPackage package;
    package.name = "Crafted";
    package.file = std::filesystem::path("Crafted.utx");
    package.error = "the package could not be read";
    package.missing = {"Texture Crafted.A", "Texture Crafted.B"};
    const RequirementTexts texts = DescribeRequirements(NeedingOnly(package));
    EXPECT_EQ(texts.mark, QStringLiteral("! Lacks 2 objects"));
    EXPECT_EQ(texts.details, QStringLiteral("Cannot read Crafted: the package could not be read\n"
                                            "Missing from Crafted:\n"
                                            "  Texture Crafted.A\n"
                                            "  Texture Crafted.B"));
}

}  // namespace
}  // namespace maplens::ui
