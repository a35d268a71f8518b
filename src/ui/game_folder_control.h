// LabelGameFolder, the line at the top of the options panel: the game in use ("UT2004 —
// C:\Games\UT2004", or that none was found), and on a click a folder chooser whose answer becomes
// the game in use when it holds a game. The window reaches it through its label and Choose only.
#pragma once

#include <QString>
#include <functional>

#include "launch/game_choice.h"
#include "ui/label_control.h"

namespace maplens::ui {

class GameFolderControl {
  public:
    // Asked with the folder to start in, answers the folder chosen or nothing.
    using FolderChooser = std::function<QString(const QString& start)>;

    // Makes the label in the free strip at the top of `panel`, showing `choice`'s game.
    GameFolderControl(QWidget* panel, GameChoice& choice);

    LabelControl* Label() const { return label_; }

    // Asks `chooser` for the game's folder. True when the game in use changed; a folder that
    // holds no game leaves it as it was, and `tell` hears why.
    bool Choose(const FolderChooser& chooser, const std::function<void(const QString&)>& tell);

  private:
    void Show();

    GameChoice& choice_;
    LabelControl* label_;
};

}  // namespace maplens::ui
