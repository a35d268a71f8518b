// The game folder the player chose, kept from one run to the next in `maplens.ini` beside
// `katalog.ini` (which keeps its twelve lines for older copies of the program):
//
//   [Game]
//   SystemFolder=C:\Games\UT2004\System
//
// The folder is a local path. The file is written whole or not at all; a section or key in
// other letter case reads the same, and any other line is ignored.
#pragma once

#include <QString>
#include <optional>

#include "launch/game_folder.h"

namespace maplens {

inline constexpr char kChoiceFileName[] = "maplens.ini";

// The chosen System folder in the maplens.ini of `dataFolder`; empty when there is none.
QString LoadChosenGameFolder(const QString& dataFolder);
// Writes the maplens.ini of `dataFolder` naming `systemFolder` (empty: no folder). False when it
// could not be written; an earlier file is then left as it was.
bool SaveChosenGameFolder(const QString& dataFolder, const QString& systemFolder);

// The game in use as the window knows it: the folder chosen, else the installed game.
class GameChoice {
  public:
    explicit GameChoice(QString dataFolder) : dataFolder_(std::move(dataFolder)) {}

    // Reads the chosen folder. One that no longer holds a game is dropped from the file, so that
    // it is reported once: the answer then says so, and is empty otherwise.
    QString Load();

    QString ChosenFolder() const { return chosen_; }
    std::optional<Game> Current() const { return FindGame(chosen_); }

    // The player chose `folder`: the game's System folder, or its root folder holding System.
    // Kept when it holds a game; otherwise the answer says why and the game in use stays.
    QString Choose(const QString& folder);

    // The game in use as the options panel shows it: "UT2004 — C:\Games\UT2004" (the game's
    // root folder), or that none was found.
    QString Describe() const;

  private:
    QString dataFolder_;
    QString chosen_;
};

// The text of Describe for `game`.
QString DescribeGame(const std::optional<Game>& game);

}  // namespace maplens
