#include "ui/image_control.h"

#include <QMouseEvent>

#include "ui/layout.h"

namespace maplens::ui {

ImageControl::ImageControl(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void ImageControl::SetPicture(const QPixmap& picture) {
    source_ = nullptr;
    setPixmap(picture);
}

void ImageControl::CopyPictureFrom(const ImageControl& face) {
    source_ = &face;
    setPixmap(face.pixmap());
}

void ImageControl::MoveTwips(int left, int top) {
    leftTwips_ = left;
    topTwips_ = top;
    move(TwipsToPixels(left), TwipsToPixels(top));
}

// MouseDown and MouseUp report every button; a Click is a press and release of the primary
// button over the control.
void ImageControl::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) pressed_ = true;
    emit mouseDown(event->button(), event->buttons(), event->position().toPoint());
}

void ImageControl::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const bool primary = event->button() == Qt::LeftButton;
    const bool click = primary && pressed_ && rect().contains(event->position().toPoint());
    if (primary) pressed_ = false;
    emit mouseUp(event->button(), event->buttons(), event->position().toPoint());
    if (click) emit clicked();
}

void ImageControl::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit mouseMoved(event->buttons(), event->position().toPoint());
}

// The second press of a double click arrives as a press already; the double click itself is
// not a further press.
void ImageControl::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

}  // namespace maplens::ui
