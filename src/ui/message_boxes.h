// The window's modal message boxes: the question of the cache commands (question icon, Yes and
// No, the question's default button), the messages of the launch (an icon and OK), and the
// questions and reports of an install.
#pragma once

#include "cache/cache_commands.h"
#include "downloads/downloaded_maps.h"
#include "launch/game_launcher.h"

class QWidget;

namespace maplens::ui {

// Shows `question` over `parent` and waits for the answer; true for Yes. Escape and closing the
// box answer No. The text is shown as written, line breaks at its CR LF pairs.
bool AskQuestion(QWidget* parent, const Question& question);

// Shows `question` over `parent` with OK and Cancel; true for OK. Escape and closing the box
// answer Cancel.
bool AskToConfirm(QWidget* parent, const Question& question);

// Shows `message` over `parent` with its icon and an OK button, and waits until it is closed.
void ShowMessageBox(QWidget* parent, const Message& message);

// The questions and the report of an install, as the window's message boxes: a question asked
// with Yes and No, or a plan confirmed with OK and Cancel.
class BoxAsker final : public InstallAsker {
  public:
    enum class Buttons { YesNo, OkCancel };
    BoxAsker(QWidget* parent, Buttons buttons) : parent_(parent), buttons_(buttons) {}
    bool Ask(const std::string& question) override;
    void Report(const std::vector<std::string>& lines) override;

  private:
    QWidget* parent_;
    Buttons buttons_;
};

}  // namespace maplens::ui
