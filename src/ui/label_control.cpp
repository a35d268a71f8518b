/*
 * Shows a caption in a label after filtering it, keeps the caption as given, and turns a press and
 * release inside the label into a click signal. The press handler sets a flag that the release
 * handler reads and clears, so a release without a left press emits nothing.
 */
#include "ui/label_control.h"

#include <QMouseEvent>

namespace maplens::ui {

QString WithoutDirectionControls(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Each of these code points fits one UTF-16 unit, so surrogate pairs pass unchanged.
        const bool control = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) ||
                             u == 0x200E || u == 0x200F || u == 0x061C;
        if (!control) shown.append(c);
    }
    return shown;
}

LabelControl::LabelControl(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void LabelControl::SetCaption(const QString& caption) {
    caption_ = caption;
    QString shown = WithoutDirectionControls(caption);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setText(shown);
    emit changed();
}

QColor LabelControl::ForeColor() const {
    return palette().color(QPalette::WindowText);
}

void LabelControl::SetForeColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
}

void LabelControl::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Pressing another button while the left is held cancels the click.
    pressed_ = event->button() == Qt::LeftButton;
}

void LabelControl::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    // Cleared before the signal, and by the release of any button.
    pressed_ = false;
    if (click) emit clicked();
}

// The second press of a double click arrives as a press already; the double click itself is
// not a further press.
void LabelControl::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

}  // namespace maplens::ui
