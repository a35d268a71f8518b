/*
 * Each function builds its box on the stack and runs it with exec(), whose nested event loop holds
 * the caller until the box closes while timers and queued calls still run.
 */
#include "ui/message_boxes.h"

#include <QMessageBox>

namespace maplens::ui {

bool AskQuestion(QWidget* parent, const Question& question) {
    QString text = question.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Question, question.title, text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.setTextFormat(Qt::PlainText);  // a file name is never markup
    box.setDefaultButton(question.yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    // exec() gives the value of the button that closed the box, and the escape button stands in
    // for Escape, so only Yes yields true.
    return box.exec() == QMessageBox::Yes;
}

void ShowMessageBox(QWidget* parent, const Message& message) {
    QMessageBox box(
        message.icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
        message.title, message.text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // a folder or file name is never markup
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

}  // namespace maplens::ui
