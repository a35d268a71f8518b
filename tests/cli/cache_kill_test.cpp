// maplens-scan cache killed (SIGKILL, TerminateProcess) at random moments over a few dozen packages of every kind.
// After each kill, every entry in the folder is whole or reads as unfinished, and the final names
// hold final bytes only; a second run then leaves exactly the files and bytes of a clean run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cache/cache_entry.h"
#include "cache/cache_folder.h"
#include "cache/cache_names.h"
#include "cli/cache_packages.h"

namespace maplens {
namespace {

using ::maplens::testing::FolderContent;
using ::maplens::testing::WriteCachePackages;
using Content = std::map<std::string, QByteArray>;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 40;

// Starts maplens-scan cache into `out` over `files`, its output thrown away.
std::unique_ptr<QProcess> StartCache(const std::filesystem::path& out,
                                     const std::vector<std::string>& files) {
    QStringList arguments = {QStringLiteral("cache"), QStringLiteral("--dir"),
                             QString::fromStdString(out.string())};
    for (const std::string& file : files) arguments.append(QString::fromStdString(file));
    auto process = std::make_unique<QProcess>();
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QString::fromUtf8(MAPLENS_SCAN_PATH), arguments);
    if (!process->waitForStarted()) return nullptr;
    return process;
}

// The exit status of a run; -1 when it did not end by itself.
int Wait(const std::unique_ptr<QProcess>& process) {
    if (process == nullptr || !process->waitForFinished(600000)) return -1;
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
}

// Why the folder's content after a kill is not whole entries, unfinished ones and leftovers: a
// text naming each fault; empty when there is none.
std::string EntryFaults(const Content& content, const Content& reference,
                        const std::vector<std::string>& files) {
    std::string faults;
    for (const std::string& file : files) {
        const QString map = QString::fromStdString(std::filesystem::path(file).stem().string());
        const std::string unfinishedMark = StagedFileName(SummaryFileName(map)).toStdString();
        const QString setPattern = ScreenshotSetPattern(map);
        bool counted = false;
        for (const auto& [name, bytes] : content) {
            const QString qname = QString::fromStdString(name);
            const EntryFileKind kind = ClassifyEntryFile(map, qname);
            if (kind != EntryFileKind::Summary && kind != EntryFileKind::Screenshot) continue;
            // The final name only ever holds the final bytes.
            const auto final = reference.find(name);
            if (final == reference.end() || final->second != bytes) {
                faults += name + " holds other bytes than a clean run's\n";
            }
            counted =
                counted || kind == EntryFileKind::Summary || MatchesPattern(setPattern, qname);
        }
        if (!counted || content.contains(unfinishedMark)) continue;
        // The entry counts as there: all of it must be.
        for (const auto& [name, bytes] : reference) {
            if (ClassifyEntryFile(map, QString::fromStdString(name)) != EntryFileKind::None &&
                !content.contains(name)) {
                faults += map.toStdString() + " is there without " + name + "\n";
            }
        }
    }
    return faults;
}

std::string Differences(const Content& actual, const Content& expected) {
    std::string differences;
    for (const auto& [name, bytes] : actual) {
        const auto it = expected.find(name);
        if (it == expected.end()) differences += "extra " + name + "\n";
        if (it != expected.end() && it->second != bytes) differences += "different " + name + "\n";
    }
    for (const auto& [name, bytes] : expected) {
        if (!actual.contains(name)) differences += "missing " + name + "\n";
    }
    return differences;
}

TEST(CacheKillTest, SecondRunAfterAKillLeavesWhatACleanRunLeaves) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("maplens-cache-kill-test-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::remove_all(folder);
    const std::vector<std::string> files = WriteCachePackages(folder / "maps");

    const Clock::time_point start = Clock::now();
    ASSERT_EQ(Wait(StartCache(folder / "reference", files)), 0);
    const auto clean = Clock::now() - start;
    const Content reference = FolderContent(folder / "reference");

    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // From the start of the process to a little past the end of a clean run.
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(clean).count() * 11 / 10);
    for (int kill = 0; kill < kKills; ++kill) {
        const std::filesystem::path out = folder / ("out" + std::to_string(kill));
        const long long after = moment(random);
        SCOPED_TRACE("killed after " + std::to_string(after) + " us");
        const std::unique_ptr<QProcess> run = StartCache(out, files);
        ASSERT_NE(run, nullptr);
        std::this_thread::sleep_for(std::chrono::microseconds(after));
        run->kill();
        Wait(run);
        if (std::filesystem::exists(out)) {
            EXPECT_EQ(EntryFaults(FolderContent(out), reference, files), "");
        }

        EXPECT_EQ(Wait(StartCache(out, files)), 0);
        EXPECT_EQ(Differences(FolderContent(out), reference), "");
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace maplens
