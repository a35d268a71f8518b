// A new file written as its bytes come: named only when whole, never in the place of anything
// that has the name by then, and no temporary file left behind whatever happens.
#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cache/atomic_file.h"

namespace maplens {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Result = NewFileWriter::Result;

// Gives each test a folder of its own, where a NewFileWriter is fed through Write and closed with
// Finish. The outcome is judged by the result, Written, Taken or Failed, and by the complete list
// of names in the folder, so a leftover file under any name fails a test. The tests take the
// writer through whole writes, a name taken before Finish, writes or flushes that fail, and a
// writer that is dropped or has no folder to write in.
class NewFileWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random suffix keeps test runs that go on at the same time out of each other's
        // folder.
        folder_ = fs::path(::testing::TempDir()) /
                  ("new_file_writer_test_" + std::to_string(std::random_device()()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The names in the folder, links and folders among them.
    std::set<std::string> Names() const {
        // A set, because directory iteration comes in no fixed order.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.insert(entry.path().filename().string());
        return names;
    }
    QString Path(const std::string& name) const {
        return QString::fromStdString((folder_ / name).string());
    }

    fs::path folder_;
};

Bytes ReadBytes(const fs::path& file) {
    // A file that cannot be opened reads as no bytes, just like an empty one, so callers must
    // check separately that the file exists.
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& file, const std::string& text) {
    // The stream is a temporary, so the file is closed by the end of this statement and its text
    // can be read back at once.
    std::ofstream(file, std::ios::binary) << text;
}

TEST_F(NewFileWriterTest, TheWritesComeWholeUnderTheNameAndNothingElseStays) {
    const struct {
        const char* what;
        std::vector<Bytes> writes;
    } cases[] = {
        {"no write: an empty file", {}},
        {"one write", {{1, 2, 3}}},
        {"several, one of them empty", {{1, 2}, {}, Bytes(100000, 7), {9}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        Bytes expected;
        {
            // The inner scope ends the writer before the folder is looked at, so whatever its
            // destructor does is covered too.
            NewFileWriter writer(Path("Out.ut2"));
            for (const Bytes& bytes : row.writes) {
                EXPECT_TRUE(writer.Write(bytes));
                expected.insert(expected.end(), bytes.begin(), bytes.end());
                EXPECT_FALSE(fs::exists(folder_ / "Out.ut2")) << "named before it is whole";
            }
            EXPECT_EQ(writer.Finish(), Result::Written);
        }
        EXPECT_EQ(ReadBytes(folder_ / "Out.ut2"), expected);
        // For the row without writes this is the check that counts: a missing file would also read
        // back as the expected empty bytes.
        EXPECT_EQ(Names(), std::set<std::string>{"Out.ut2"});
        // The rows share one folder, and a name still taken would make the next Finish report
        // Taken.
        fs::remove(folder_ / "Out.ut2");
    }
}

// Whatever takes the name while the file is written stays as it is: the file is not named, and
// its temporary file is gone.
TEST_F(NewFileWriterTest, WhatTakesTheNameMeanwhileIsLeftAlone) {
    const struct {
        const char* what;
        std::function<void(const fs::path& at, std::error_code& ec)> make;
        std::set<std::string> names;  // what the folder holds afterwards
    } cases[] = {
        {"a file",
         [](const fs::path& at, std::error_code&) { WriteText(at, "someone's"); },
         {"Out.ut2"}},
        {"a folder",
         [](const fs::path& at, std::error_code&) { fs::create_directory(at); },
         {"Out.ut2"}},
        // Links last: where the system makes none, the rest is skipped.
        {"a link to a file",
         [](const fs::path& at, std::error_code& ec) {
             WriteText(at.parent_path() / "Theirs.ut2", "someone's");
             fs::create_symlink("Theirs.ut2", at, ec);
         },
         {"Out.ut2", "Theirs.ut2"}},
        {"a link that leads nowhere",
         [](const fs::path& at, std::error_code& ec) { fs::create_symlink("Nowhere.ut2", at, ec); },
         {"Out.ut2"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const fs::path out = folder_ / "Out.ut2";
        NewFileWriter writer(Path("Out.ut2"));
        ASSERT_TRUE(writer.Write(Bytes(70000, 1)));
        std::error_code ec;
        row.make(out, ec);
        // The skip leaves the whole test, so the rows without links have to come first to be
        // checked everywhere.
        if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
        // symlink_status looks at the link itself. Following it would report the dangling link as
        // not found and could not show that the link was kept.
        const fs::file_status before = fs::symlink_status(out);
        EXPECT_EQ(writer.Finish(), Result::Taken);
        EXPECT_EQ(Names(), row.names);
        EXPECT_EQ(fs::symlink_status(out).type(), before.type());
        // This one does follow links, so the text is compared for the plain file and for the link
        // to Theirs.ut2, but not for the folder or the dangling link.
        if (fs::is_regular_file(out)) {
            const Bytes theirs = ReadBytes(out);
            EXPECT_EQ(std::string(theirs.begin(), theirs.end()), "someone's");
        }
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
}

TEST_F(NewFileWriterTest, AFailedWriteOrFlushLeavesNoFile) {
    const struct {
        const char* what;
        WriteFault fault;
    } cases[] = {
        {"the disk is full at once", {0, false}},
        {"the disk fills up in the second write", {150, false}},
        {"the flush fails", {-1, true}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const QString path = Path("Out.ut2");
        // The fault is declared before the writer and so outlives it, staying in force through the
        // writer's destructor. It applies only when the path handed to it is the final one.
        ScopedWriteFault fault(
            [&](const QString& written) { return written == path ? row.fault : WriteFault{}; });
        NewFileWriter writer(path);
        const bool first = writer.Write(Bytes(100, 1));
        const bool second = first && writer.Write(Bytes(100, 2));
        // Only the flush row has a negative limit, and there both writes succeed and Finish fails.
        // With a limit of 150 the two writes of 100 bytes cannot both fit. The pair is judged
        // together, so either write may be the one that reports it.
        EXPECT_EQ(first && second, row.fault.bytesAccepted < 0);
        if (!first || !second) {
            // A failure sticks: after it even a single byte is refused, and Finish below still has
            // to report Failed.
            EXPECT_FALSE(writer.Write(Bytes(1, 3))) << "took more after";
        }
        EXPECT_EQ(writer.Finish(), Result::Failed);
        EXPECT_EQ(Names(), std::set<std::string>{});
    }
}

TEST_F(NewFileWriterTest, AWriterDroppedUnfinishedOrWithNoFolderLeavesNoFile) {
    {
        // Finish is never called here, so clearing away the temporary file is left to the
        // destructor.
        NewFileWriter writer(Path("Out.ut2"));
        EXPECT_TRUE(writer.Write(Bytes(100, 1)));
    }
    EXPECT_EQ(Names(), std::set<std::string>{});

    // NoFolder is a plain file, so no file can be created beneath it, whatever rights the test
    // runs with.
    WriteText(folder_ / "NoFolder", "");
    NewFileWriter writer(Path("NoFolder/Out.ut2"));
    EXPECT_FALSE(writer.Write(Bytes(100, 1)));
    EXPECT_EQ(writer.Finish(), Result::Failed);
    EXPECT_EQ(Names(), std::set<std::string>{"NoFolder"});
}

}  // namespace
}  // namespace maplens
