// The game in use: which of the two games, where its System folder is and how PLAY starts it.
//
// It is found in this order: the System folder the player chose; UT2003's installation entry, as
// PLAY has always read it (the value names the System folder, the map folder is its sibling
// MAPS); UT2004's entry, whose value names the System folder itself or the game's root folder
// that holds System. On Linux the entries come from Wine's registry, and a chosen folder may hold
// a native Linux program of the game, which PLAY starts without Wine.
#pragma once

#include <QString>
#include <optional>

#include "package/game_packages.h"

namespace maplens {

struct Game {
    GameKind kind = GameKind::UT2003;
    // The System folder as the game sees it, without the entry's terminator: the command line's
    // program lies in it.
    QString systemFolder;
    // The game's program as the game sees it.
    QString executable;
    // The Maps folder PLAY accepts, as a local path; compared without regard to case. Empty when
    // the entry names no folder here.
    QString localMapFolder;
    // The System folder as a local folder that exists; empty when the entry names none here.
    QString localSystemFolder;
    // A native Linux program: started directly, with local paths.
    bool native = false;
};

// "UT2003" or "UT2004".
QString GameName(GameKind kind);

// The game whose program the local folder `systemFolder` holds; none when it holds no game's
// program or the game could not see it.
std::optional<Game> GameInFolder(const QString& systemFolder);

// The game in use: the one in `chosenFolder` (a local System folder; empty: none chosen), else
// UT2003's entry, else UT2004's.
std::optional<Game> FindGame(const QString& chosenFolder);

// The local System folder of the game in use, existing, found in any letter case; empty without
// a game.
QString InstalledSystemFolder(const QString& chosenFolder);
QString InstalledSystemFolder();

}  // namespace maplens
