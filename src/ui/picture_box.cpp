#include "ui/picture_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace maplens::ui {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    RedrawBacking();
}

void PictureBox::SetBackgroundColor(const QColor& color) {
    background_ = color;
    RedrawBacking();
    update();
}

// A hidden box gets its resize event only when shown, so the backing image is redrawn here.
void PictureBox::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    if (sizedToPicture_ && !picture.isNull() && picture.size() != size()) resize(picture.size());
    RedrawBacking();
    update();
}

void PictureBox::RedrawBacking() {
    const QSize area = size().isEmpty() ? QSize(1, 1) : size();
    backing_ = QImage(area, QImage::Format_RGB32);
    backing_.fill(background_);
    if (!picture_.isNull()) {
        QPainter painter(&backing_);
        painter.drawPixmap(0, 0, picture_);
    }
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, backing_);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (backing_.size() != size()) RedrawBacking();
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit mouseMoved(event->buttons(), event->position().toPoint());
}

// The box takes its keys: they do not go on to the window as well.
void PictureBox::keyPressEvent(QKeyEvent* event) {
    event->accept();
    emit keyDown(event->key(), event->modifiers());
}

}  // namespace maplens::ui
