#include "launch/game_launcher.h"

#include <QDir>
#include <QFileInfo>
#include <variant>

#include "platform/events.h"
#include "platform/files.h"
#include "platform/game.h"

namespace maplens {

void GameLauncher::Play() {
    const QString package = host_.SelectedPackage();
    if (package.isEmpty()) return;

    const std::optional<Game> game = FindGame(chosenFolder_ ? chosenFolder_() : QString());
    if (!game) {
        Refuse(QString::fromLatin1(kNoGameFolderText), MessageIcon::Error);
        return;
    }
    if (!ShowsMapFolderOf(*game)) {
        Refuse(QString::fromLatin1(game->kind == GameKind::UT2004 ? kOtherFolderText2004
                                                                  : kOtherFolderText),
               MessageIcon::Information);
        return;
    }

    // The number fields are checked before anything is saved: a field that holds no number
    // leaves everything as it was.
    const LaunchOptions options = host_.Options();
    const auto numbers = ConvertOptionNumbers(options);
    if (const auto* wrong = std::get_if<NotANumber>(&numbers)) {
        Refuse(QStringLiteral("Enter a number in \"%1\".").arg(wrong->caption),
               MessageIcon::Information);
        return;
    }

    host_.SaveSettings();
    host_.ReleaseDirect3D();
    const GameCommand command = BuildProgramCommand(game->executable, MapPath(*game), options,
                                                    std::get<OptionNumbers>(numbers));

    host_.HideWindow();
    platform::PumpEvents();
    const platform::StartResult start =
        game->native ? platform::StartNativeGame(command.executable, command.arguments)
                     : platform::StartGame(command.executable, command.arguments);
    if (!start.started) {
        // The program goes on as before the click.
        host_.ShowWindow();
        host_.InitDirect3D();
        Refuse(start.error, MessageIcon::Error);
        return;
    }
    host_.EndSystem();
}

// The map folder and the folder shown, both in capitals, as whole texts.
bool GameLauncher::ShowsMapFolderOf(const Game& game) const {
    const QString mapFolder = QDir::toNativeSeparators(game.localMapFolder);
    return !mapFolder.isEmpty() &&
           mapFolder.toUpper() == QDir::toNativeSeparators(host_.CurrentFolder()).toUpper();
}

// The package in the folder shown, as the game sees it: named as it is on the disk, where the
// selection's ".ut2" may stand for ".UT2". A native program is given the local path.
QString GameLauncher::MapPath(const Game& game) const {
    QString path = host_.CurrentFolder();
    if (!path.endsWith(QDir::separator())) path += QDir::separator();
    const QString found =
        platform::FindFileIgnoringCase(host_.CurrentFolder(), host_.SelectedPackage());
    path += found.isEmpty() ? host_.SelectedPackage() : QFileInfo(found).fileName();
    if (game.native) return path;
    const QString gamePath = platform::LocalPathToGame(path);
    return gamePath.isEmpty() ? path : gamePath;
}

void GameLauncher::Refuse(const QString& text, MessageIcon icon) {
    host_.ShowMessage({QString::fromLatin1(kErrorTitle), text, icon});
}

}  // namespace maplens
