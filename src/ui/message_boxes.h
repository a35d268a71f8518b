// The window's modal message boxes: the question of the cache commands (question icon, Yes and
// No, the question's default button) and the messages of the launch (an icon and OK).
#pragma once

#include "cache/cache_commands.h"
#include "launch/game_launcher.h"

class QWidget;

namespace maplens::ui {

// Shows `question` over `parent` and waits for the answer; true for Yes. Escape and closing the
// box answer No. The text is shown as written, line breaks at its CR LF pairs.
bool AskQuestion(QWidget* parent, const Question& question);

// Shows `message` over `parent` with its icon and an OK button, and waits until it is closed.
void ShowMessageBox(QWidget* parent, const Message& message);

}  // namespace maplens::ui
