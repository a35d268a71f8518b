/*
 * Keeps a label in step with a GameChoice: the constructor and a successful Choose both end in
 * Show, which reads the description afresh for caption and tool tip. The GameChoice is held by
 * reference and must outlive this object.
 */
#include "ui/game_folder_control.h"

#include <QFont>

namespace maplens::ui {

GameFolderControl::GameFolderControl(QWidget* panel, GameChoice& choice)
    : choice_(choice), label_(new LabelControl(panel)) {
    label_->setObjectName(QStringLiteral("LabelGameFolder"));
    label_->setGeometry(16, 2, 185, 14);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(6.75);
    label_->setFont(font);
    label_->SetForeColor(Qt::white);
    label_->setCursor(Qt::PointingHandCursor);
    Show();
}

bool GameFolderControl::Choose(const FolderChooser& chooser,
                               const std::function<void(const QString&)>& tell) {
    const std::optional<Game> game = choice_.Current();
    const QString folder = chooser(game ? game->localSystemFolder : QString());
    // An empty answer ends quietly, without a call to `tell`; only a folder that GameChoice
    // refuses is reported.
    if (folder.isEmpty()) return false;
    const QString error = choice_.Choose(folder);
    if (!error.isEmpty()) {
        tell(error);
        return false;
    }
    Show();
    return true;
}

void GameFolderControl::Show() {
    label_->SetCaption(choice_.Describe());
    label_->setToolTip(choice_.Describe() +
                       QStringLiteral("\nClick to choose the game's System folder."));
}

}  // namespace maplens::ui
