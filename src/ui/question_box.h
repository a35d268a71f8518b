// The modal question of the cache commands: a message box with the question icon, Yes and No
// buttons and the question's default button.
#pragma once

#include "cache/cache_commands.h"

class QWidget;

namespace maplens::ui {

// Shows `question` over `parent` and waits for the answer; true for Yes. Escape and closing the
// box answer No. The text is shown as written, line breaks at its CR LF pairs.
bool AskQuestion(QWidget* parent, const Question& question);

}  // namespace maplens::ui
