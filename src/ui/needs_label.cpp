/*
 * A label laid over the preview's bottom right corner shows a short mark, with the details in a
 * tooltip that a press opens at once; calls can be queued on it.
 */
#include "ui/needs_label.h"

#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>

#include "ui/label_control.h"

namespace maplens::ui {
namespace {

constexpr int kMargin = 4;  // pixels from the preview's edges

}  // namespace

NeedsLabel::NeedsLabel(QWidget* preview) : QLabel(preview) {
    setObjectName(QStringLiteral("LabelNeeds"));
    setStyleSheet(
        QStringLiteral("QLabel#LabelNeeds { background: #C00000; color: white; "
                       "font: bold 8pt \"Arial\"; padding: 1px 4px; }"));
    setCursor(Qt::PointingHandCursor);
    hide();
}

void NeedsLabel::ShowRequirementMark(const QString& mark, const QString& details) {
    setText(mark);
    setToolTip(WithoutDirectionControls(details));
    // The size must follow the new text before PlaceInCorner() subtracts it: in a 400 x 300
    // preview, an 80 x 20 label goes to (316, 276).
    adjustSize();
    PlaceInCorner();
    show();
    raise();
}

void NeedsLabel::HideRequirementMark() {
    hide();
    setToolTip(QString());
}

bool NeedsLabel::SelectionBusy() const {
    // SelectMapRow keeps the window disabled while it loads a package.
    return !window()->isEnabled();
}

void NeedsLabel::Defer(std::function<void()> call) {
    // Runs once control is back in the event loop; destroying the label first cancels it.
    QTimer::singleShot(0, this, std::move(call));
}

void NeedsLabel::Deliver(std::function<void()> call) {
    // Queued to the label's thread; dropped with the label.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void NeedsLabel::mousePressEvent(QMouseEvent* event) {
    QToolTip::showText(event->globalPosition().toPoint(), toolTip(), this);
    event->accept();
}

void NeedsLabel::PlaceInCorner() {
    const QWidget* preview = parentWidget();
    move(preview->width() - width() - kMargin, preview->height() - height() - kMargin);
}

}  // namespace maplens::ui
