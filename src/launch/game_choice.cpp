/*
 * Keeps the player's choice of folder in step between the ini file and chosen_. Load fills chosen_
 * from the file; until it or Choose has run, Current and Describe see no choice and look for the
 * installed game. Both check a folder with GameInFolder before it is used. Choose changes chosen_
 * only after the file is written, so a failure leaves the earlier choice in use.
 */
#include "launch/game_choice.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "cache/atomic_file.h"
#include "platform/files.h"
#include "platform/game.h"

namespace maplens {
namespace {

// Far more than the file the program writes; a larger one is read no further.
constexpr qint64 kMaxChoiceBytes = 64 << 10;
// Both names are in small letters because LoadChosenGameFolder lowers the text it compares with
// them.
constexpr char kSection[] = "[game]";
constexpr char kFolderKey[] = "systemfolder";

QString ChoicePath(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QString::fromLatin1(kChoiceFileName));
}

}  // namespace

QString LoadChosenGameFolder(const QString& dataFolder) {
    QByteArray bytes;
    // A file that cannot be read counts as no choice, not as an error.
    if (!platform::ReadRegularFile(ChoicePath(dataFolder), kMaxChoiceBytes, &bytes))
        return QString();
    bool inSection = false;
    for (const QString& raw : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return that splitting at the line feed leaves behind.
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.toLower() == QLatin1String(kSection);
            continue;
        }
        // The first equals sign divides key from value, so a folder such as C:\a=b is read whole.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inSection || equals < 0) continue;
        if (line.left(equals).trimmed().toLower() != QLatin1String(kFolderKey)) continue;
        // The first matching key decides, even when its value is empty.
        return line.mid(equals + 1).trimmed();
    }
    return QString();
}

bool SaveChosenGameFolder(const QString& dataFolder, const QString& systemFolder) {
    QByteArray bytes = "[Game]\r\n";
    // Without a folder only the section line is written, which LoadChosenGameFolder reads back as
    // no choice.
    if (!systemFolder.isEmpty()) bytes += "SystemFolder=" + systemFolder.toUtf8() + "\r\n";
    return WriteFileAtomically(ChoicePath(dataFolder),
                               std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                         static_cast<std::size_t>(bytes.size())));
}

QString GameChoice::Load() {
    chosen_ = LoadChosenGameFolder(dataFolder_);
    if (chosen_.isEmpty() || GameInFolder(chosen_)) return QString();
    // The message below still needs the folder after chosen_ is cleared.
    const QString gone = chosen_;
    chosen_.clear();
    SaveChosenGameFolder(dataFolder_, QString());
    return QStringLiteral(
               "The game folder you chose, %1, no longer holds the game. Map Lens uses "
               "the installed game instead; choose the folder again under Config.")
        .arg(QDir::toNativeSeparators(gone));
}

QString GameChoice::Choose(const QString& folder) {
    const QString chosen = QDir::cleanPath(folder);
    std::optional<Game> game = GameInFolder(chosen);
    // The folder itself is tried first, so a System folder is never searched for another System
    // inside it once it holds a game.
    if (!game) game = GameInFolder(chosen + QStringLiteral("/System"));
    if (!game) {
        return QStringLiteral(
                   "%1 holds neither UT2003 nor UT2004: choose the game's System "
                   "folder, the one with ut2003.exe or UT2004.exe.")
            .arg(QDir::toNativeSeparators(folder));
    }
    // What is kept is the System folder that was found, not the folder given: choosing
    // C:/Games/UT2004 keeps its System folder.
    const QString system = game->localSystemFolder;
    if (!SaveChosenGameFolder(dataFolder_, system)) {
        return QStringLiteral("The game folder could not be kept in %1.")
            .arg(QDir::toNativeSeparators(ChoicePath(dataFolder_)));
    }
    chosen_ = system;
    return QString();
}

QString GameChoice::Describe() const {
    return DescribeGame(Current());
}

QString DescribeGame(const std::optional<Game>& game) {
    if (!game) return QStringLiteral("No game found — choose its folder");
    // A game found by UT2003's entry can lack an existing local folder; its game path is then
    // converted for display.
    const QString system = !game->localSystemFolder.isEmpty()
                               ? game->localSystemFolder
                               : platform::GamePathToLocal(game->systemFolder);
    // Drops the last part of the path: C:/Games/UT2004/System gives C:/Games/UT2004.
    const QString root = QFileInfo(system).path();
    return GameName(game->kind) + QStringLiteral(" — ") + QDir::toNativeSeparators(root);
}

}  // namespace maplens
