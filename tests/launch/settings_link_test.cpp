// A settings file that is a symbolic link, as users keep their settings among their own files:
// saving keeps the link and replaces the file it leads to.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <ostream>

#include "gtest/gtest.h"
#include "launch/settings_file.h"

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace maplens {
namespace {

// A settings file that is a symbolic link stays one: the file it leads to gets the content,
// written whole beside it. Links may be relative, chained, or lead to a file not made yet.
TEST(SettingsLinkTest, LinkStaysALinkAndItsTargetGetsTheContent) {
    QTemporaryDir programFolder;
    ASSERT_TRUE(programFolder.isValid());
    struct Case {
        const char* what;
        QStringList links;  // each link leads to the next name, the last one to the target
        bool targetExists;
    };
    const Case cases[] = {
        {"relative link", {"katalog.ini"}, true},
        {"link to a file not made yet", {"katalog.ini"}, false},
        {"chain of links", {"katalog.ini", "dotfiles/middle.ini"}, true},
    };
    const QDir folder(programFolder.path());
    ASSERT_TRUE(folder.mkpath("dotfiles"));
    const QString target = folder.filePath("dotfiles/maplens.ini");
    Settings settings;
    settings.folder = QStringLiteral("/maps");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& name :
             {QStringLiteral("katalog.ini"), QStringLiteral("dotfiles/middle.ini"), target})
            QFile::remove(folder.filePath(name));
        if (c.targetExists) {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        for (int i = 0; i < c.links.size(); ++i) {
            const QString link = folder.filePath(c.links[i]);
            const QString next = i + 1 < c.links.size() ? folder.filePath(c.links[i + 1]) : target;
            // Relative to the link's own folder.
            const QString relative = QFileInfo(link).dir().relativeFilePath(next);
            ASSERT_EQ(::symlink(QFile::encodeName(relative).constData(),
                                QFile::encodeName(link).constData()),
                      0);
        }

        ASSERT_TRUE(SaveSettingsFile(programFolder.path(), settings));

        for (const QString& link : c.links)
            EXPECT_TRUE(QFileInfo(folder.filePath(link)).isSymLink());
        QFile written(target);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readAll().startsWith("/maps\r\n 0 \r\n"));
        EXPECT_EQ(LoadSettingsFile(programFolder.path()).folder, settings.folder);
        // No temporary file is left beside the link or the target.
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{"katalog.ini"});
        QStringList inDotfiles = c.links.mid(1);
        inDotfiles.replaceInStrings("dotfiles/", "");
        inDotfiles.prepend("maplens.ini");
        EXPECT_EQ(QDir(folder.filePath("dotfiles"))
                      .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                  inDotfiles);
    }

    // A link to a read-only file leaves both as they were.
    ASSERT_TRUE(
        QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    settings.folder = QStringLiteral("/other");
    EXPECT_FALSE(SaveSettingsFile(programFolder.path(), settings));
    EXPECT_TRUE(QFileInfo(SettingsPath(programFolder.path())).isSymLink());
    EXPECT_EQ(LoadSettingsFile(programFolder.path()).folder, QStringLiteral("/maps"));
}

}  // namespace
}  // namespace maplens
