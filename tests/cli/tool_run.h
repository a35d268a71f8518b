// maplens-scan run as a process of its own, and a scratch folder for what it reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace maplens::testing {

struct ToolRun {
    int status = -1;     // -1 when the tool did not end by itself
    std::string output;  // what it printed, lines ended by LF
    std::string errors;  // what it printed on its error stream
};

// Runs the tool with `arguments`, split as a shell splits them. Lines come back ended by LF, as
// Linux prints them (Windows prints CR LF in text mode).
inline ToolRun RunTool(const std::string& arguments) {
    QProcess tool;
    tool.start(QString::fromUtf8(MAPLENS_SCAN_PATH),
               QProcess::splitCommand(QString::fromStdString(arguments)));
    ToolRun run;
    if (!tool.waitForFinished(120000)) return run;
    run.output = tool.readAllStandardOutput().replace("\r\n", "\n").toStdString();
    run.errors = tool.readAllStandardError().replace("\r\n", "\n").toStdString();
    if (tool.exitStatus() == QProcess::NormalExit) run.status = tool.exitCode();
    return run;
}

// A fresh folder for each test, named after the test program and this process.
class ToolFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("maplens-" + std::string(::testing::UnitTest::GetInstance()
                                                ->current_test_info()
                                                ->test_suite_name()) +
                   "-" + std::to_string(QCoreApplication::applicationPid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // Under Wine a program that has ended may hold its files a moment longer.
        for (int attempt = 0; attempt < 50; ++attempt) {
            std::error_code error;
            std::filesystem::remove_all(folder_, error);
            if (!error) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "cannot remove " << folder_;
    }

    // Writes `bytes` as the file `name` in the folder; its path, with forward slashes.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = folder_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.generic_string();
    }
    std::string Path(const std::string& name) const { return (folder_ / name).generic_string(); }

    std::filesystem::path folder_;
};

}  // namespace maplens::testing
