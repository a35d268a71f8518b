#include "launch/game_folder.h"

#include <QDir>
#include <QFileInfo>

#include "launch/game_command.h"
#include "platform/game.h"
#include "platform/wine_paths.h"

namespace maplens {
namespace {

constexpr char kSystemName[] = "System";
constexpr char kMapsName[] = "Maps";

// A local folder that exists, found in any letter case; empty when there is none.
QString ExistingFolder(const QString& local) {
    if (local.isEmpty()) return QString();
    const QString found = platform::FindCaseInsensitively(local);
    return QFileInfo(found).isDir() ? QDir::cleanPath(found) : QString();
}

// The entry's answer less its terminator; empty without an entry.
QString EntryFolder(const char* game) {
    QString folder = platform::ReadGameFolder(game);
    if (!folder.isEmpty()) folder.chop(1);
    return folder;
}

// UT2003 as its entry names it: the folder is taken as it is written, its map folder is the
// folder less the System folder's six characters, then MAPS.
std::optional<Game> Ut2003FromEntry() {
    const QString folder = EntryFolder("UT2003");
    if (folder.size() < kSystemFolderLength) return std::nullopt;
    Game game;
    game.kind = GameKind::UT2003;
    game.systemFolder = folder;
    game.executable = folder + QLatin1Char('\\') + QLatin1String(kGameExecutable);
    game.localMapFolder = platform::GamePathToLocal(MapFolderOf(folder));
    game.localSystemFolder = ExistingFolder(platform::GamePathToLocal(folder));
    return game;
}

// UT2004 as its entry names it: the System folder itself, or the root folder that holds it.
std::optional<Game> Ut2004FromEntry() {
    QString folder = EntryFolder("UT2004");
    while (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    if (folder.isEmpty()) return std::nullopt;
    const QString local = ExistingFolder(platform::GamePathToLocal(folder));
    if (local.isEmpty()) return std::nullopt;
    for (const QString& candidate :
         {local, ExistingFolder(local + QLatin1Char('/') + QLatin1String(kSystemName))}) {
        if (candidate.isEmpty()) continue;
        std::optional<Game> game = GameInFolder(candidate);
        if (game && game->kind == GameKind::UT2004) return game;
    }
    return std::nullopt;
}

}  // namespace

QString GameName(GameKind kind) {
    return kind == GameKind::UT2004 ? QStringLiteral("UT2004") : QStringLiteral("UT2003");
}

std::optional<Game> GameInFolder(const QString& systemFolder) {
    const QString local = ExistingFolder(systemFolder);
    if (local.isEmpty()) return std::nullopt;
    const std::optional<GameProgram> program =
        FindGameProgram(std::filesystem::path(local.toStdU16String()));
    if (!program) return std::nullopt;

    Game game;
    game.kind = program->kind;
    game.native = program->native;
    game.localSystemFolder = local;
    const QString programName = QString::fromStdU16String(program->file.filename().u16string());
    if (game.native) {
        game.systemFolder = local;
        game.executable = QDir(local).filePath(programName);
    } else {
        game.systemFolder = platform::LocalPathToGame(local);
        if (game.systemFolder.isEmpty()) return std::nullopt;
        game.executable = game.systemFolder + QLatin1Char('\\') + programName;
    }
    // The map folder is the System folder's sibling, in whatever case the disk spells it.
    const QString root = QFileInfo(local).path();
    game.localMapFolder =
        QDir::cleanPath(platform::FindCaseInsensitively(root + QLatin1Char('/') + kMapsName));
    return game;
}

std::optional<Game> FindGame(const QString& chosenFolder) {
    if (!chosenFolder.isEmpty()) {
        if (std::optional<Game> game = GameInFolder(chosenFolder)) return game;
    }
    if (std::optional<Game> game = Ut2003FromEntry()) return game;
    return Ut2004FromEntry();
}

QString InstalledSystemFolder(const QString& chosenFolder) {
    const std::optional<Game> game = FindGame(chosenFolder);
    return game ? game->localSystemFolder : QString();
}

QString InstalledSystemFolder() {
    return InstalledSystemFolder(QString());
}

}  // namespace maplens
