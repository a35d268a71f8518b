// A mapped file that another program cuts shorter, as this system lets it: reads past the new end
// find zeros and the mapping says it is cut; nothing else is absorbed.
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace maplens::platform {
namespace {

constexpr std::size_t kPage = 4096;

class MappedFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("maplens-mapped-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // A file of `size` bytes, each of the first `written` of them `fill`, the rest a hole.
    std::filesystem::path File(const std::string& name, std::size_t size, std::size_t written,
                               char fill = 0x5A) {
        const auto path = folder_ / name;
        std::ofstream(path, std::ios::binary) << std::string(written, fill);
        std::filesystem::resize_file(path, size);
        return path;
    }

    std::filesystem::path folder_;
};

std::uint64_t Sum(const MappedFile& file) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < file.size(); ++i) sum += file.data()[i];
    return sum;
}

// Thousands of pages read past the cut, every other one first, so that no two replaced pages lie
// side by side: the mapping is replaced at one go rather than a page at a time, which would run
// out of the regions a process may have (65530 by default) and end the program.
TEST_F(MappedFileTest, ManyThousandPagesReadPastACutGiveZeros) {
    constexpr std::size_t kPages = 140000;
    const auto path = File("vast.ut2", kPages * kPage, 2 * kPage);
    MappedFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, &error)) << error;
    std::filesystem::resize_file(path, kPage);
    std::uint64_t sum = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t page = pass; page < kPages; page += 2) sum += file.data()[page * kPage];
    }
    EXPECT_EQ(sum, 0x5Au);  // the first page is left, the second was cut away
    EXPECT_EQ(Sum(file), kPage * 0x5A);
    EXPECT_FALSE(file.Intact());
}

// A cut inside the last page faults nowhere: that page reads zeros past the new end. The size
// of the file says it.
TEST_F(MappedFileTest, CutInsideTheLastPageIsNoticed) {
    const auto path = File("short.ut2", 3 * kPage + 100, 3 * kPage + 100);
    MappedFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, &error)) << error;
    EXPECT_TRUE(file.Intact());
    std::filesystem::resize_file(path, 3 * kPage + 50);
    EXPECT_EQ(Sum(file), (3 * kPage + 50) * 0x5A);
    EXPECT_FALSE(file.Intact());
}

// Every close frees the mapping's watched slot: far more mappings one after another than there
// are slots all succeed.
TEST_F(MappedFileTest, MappingsOneAfterAnotherAllSucceed) {
    const auto path = File("again.ut2", 2 * kPage, 2 * kPage);
    MappedFile file;
    for (int n = 0; n < 300; ++n) {
        std::string error;
        ASSERT_TRUE(file.Open(path, &error)) << "mapping " << n << ": " << error;
        ASSERT_EQ(file.data()[kPage], 0x5A);
        file.Close();
    }
}

// The slot of a cut mapping, taken again by the next one, starts clean: the next package reads
// as intact.
TEST_F(MappedFileTest, MappingAfterACutOneIsIntact) {
    const auto cut = File("cut.ut2", 4 * kPage, 4 * kPage);
    const auto whole = File("whole.ut2", 4 * kPage, 4 * kPage, 0x11);
    MappedFile file;
    std::string error;
    ASSERT_TRUE(file.Open(cut, &error)) << error;
    std::filesystem::resize_file(cut, kPage);
    EXPECT_EQ(Sum(file), kPage * 0x5A);
    ASSERT_FALSE(file.Intact());
    file.Close();

    ASSERT_TRUE(file.Open(whole, &error)) << error;
    EXPECT_EQ(Sum(file), 4 * kPage * 0x11);
    EXPECT_TRUE(file.Intact());
}

// Two mappings side by side, the second one cut: a read of the second one's first byte, right at
// the first one's end, is the second one's cut alone.
TEST_F(MappedFileTest, CutOfTheNextMappingLeavesTheFirstIntact) {
    constexpr std::size_t kSize = 16 * kPage;
    const auto firstPath = File("first.ut2", kSize, kSize);
    const auto secondPath = File("second.ut2", kSize, kSize);
    // The system places a mapping at the top of the highest free range that holds it. Ranges of
    // the mappings' size are taken until two lie side by side: the free space below is then one
    // range, and the two, given back lower one first, are where the mappings go.
    std::vector<std::uint8_t*> taken;
    for (int n = 0; n < 4096; ++n) {
        auto* range = static_cast<std::uint8_t*>(
            ::mmap(nullptr, kSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(range, MAP_FAILED);
        taken.push_back(range);
        if (n > 0 && range + kSize == taken[n - 1]) break;
    }
    std::uint8_t* const lower = taken.back();
    taken.pop_back();
    std::uint8_t* const upper = taken.back();
    taken.pop_back();
    MappedFile first, second;
    std::string error;
    ::munmap(lower, kSize);
    ASSERT_TRUE(first.Open(firstPath, &error)) << error;
    ::munmap(upper, kSize);
    ASSERT_TRUE(second.Open(secondPath, &error)) << error;
    for (std::uint8_t* range : taken) ::munmap(range, kSize);
    if (first.data() != lower || second.data() != upper) {
        GTEST_SKIP() << "the system placed the mappings apart";
    }

    std::filesystem::resize_file(secondPath, 0);
    EXPECT_EQ(second.data()[0], 0);
    EXPECT_FALSE(second.Intact());
    EXPECT_TRUE(first.Intact());
    EXPECT_EQ(Sum(first), kSize * 0x5A);
}

// A bus error that is not a read of one of our mappings gets the default action at once: one
// sent by another process, and a read past the end of a file mapped by other code.
TEST_F(MappedFileTest, OtherBusErrorsEndTheProgram) {
    const auto ours = File("ours.ut2", 2 * kPage, 2 * kPage);
    const auto theirs = File("theirs.ut2", 2 * kPage, 2 * kPage);
    EXPECT_EXIT(
        {
            MappedFile file;
            file.Open(ours, nullptr);
            ::kill(::getpid(), SIGBUS);
            ::_exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(
        {
            MappedFile file;
            file.Open(ours, nullptr);
            const int descriptor = ::open(theirs.c_str(), O_RDONLY);
            auto* other = static_cast<volatile std::uint8_t*>(
                ::mmap(nullptr, 2 * kPage, PROT_READ, MAP_SHARED, descriptor, 0));
            std::filesystem::resize_file(theirs, 0);
            const std::uint8_t byte = other[kPage];
            ::_exit(byte);
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
}  // namespace maplens::platform
