// The permissions of the files the whole-or-nothing writer makes, where files have POSIX
// permissions (not on Windows).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cache/atomic_file.h"

namespace maplens {
namespace {

std::span<const std::uint8_t> Span(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

TEST(WriteFileAtomicallyTest, FilesGetTheUsualPermissions) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("DM-Foo.inf");
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(WriteFileAtomically(path, Span("T\r\nA\r\nG\r\n")));
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // A file that replaces another keeps the other's permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomically(path, Span("T2\r\nA\r\nG\r\n")));
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    ::umask(mask);
}

}  // namespace
}  // namespace maplens
