/*
 * Builds modal QMessageBox dialogs from plain question and message data and blocks in exec() until
 * the player answers. The two question functions differ in their button pair: each reduces the
 * answer to a bool that is true for the accepting button alone, and gives Escape the refusing one.
 * BoxAsker adapts them to the installer's std::string interface, choosing the pair by the value it
 * was constructed with, and sends its reports through ShowMessageBox.
 */
#include "ui/message_boxes.h"

#include <QMessageBox>
#include <QStringList>

#include "ui/form1.h"

namespace maplens::ui {

bool AskQuestion(QWidget* parent, const Question& question) {
    QString text = question.text;
    // Works on a copy, as the question is const: "a\r\nb" reaches the box as "a\nb", and a lone CR
    // or LF stays as it is.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Question, question.title, text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.setTextFormat(Qt::PlainText);  // a file name is never markup
    box.setDefaultButton(question.yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool AskToConfirm(QWidget* parent, const Question& question) {
    QString text = question.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Question, question.title, text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("ConfirmBox"));
    box.setTextFormat(Qt::PlainText);  // a file name is never markup
    box.setDefaultButton(question.yesIsDefault ? QMessageBox::Ok : QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void ShowMessageBox(QWidget* parent, const Message& message) {
    QMessageBox box(
        message.icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
        message.title, message.text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // a folder or file name is never markup
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

bool BoxAsker::Ask(const std::string& question) {
    // The title is the same for each question, and the final true makes Yes or OK the default
    // button, so Enter agrees.
    const Question asked{QString::fromLatin1(kProductName), QString::fromStdString(question), true};
    return buttons_ == Buttons::OkCancel ? AskToConfirm(parent_, asked)
                                         : AskQuestion(parent_, asked);
}

void BoxAsker::Report(const std::vector<std::string>& lines) {
    QStringList text;
    for (const std::string& line : lines) text << QString::fromStdString(line);
    ShowMessageBox(parent_, Message{QString::fromLatin1(kProductName),
                                    text.join(QStringLiteral("\r\n")), MessageIcon::Information});
}

}  // namespace maplens::ui
