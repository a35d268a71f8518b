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

void PictureBox::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    if (sizedToPicture_ && !picture.isNull() && picture.size() != size()) {
        resize(picture.size());  // redraws the backing image through resizeEvent
    } else {
        RedrawBacking();
    }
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
    RedrawBacking();
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit mouseMoved(event->buttons(), event->position().toPoint());
}

void PictureBox::keyPressEvent(QKeyEvent* event) {
    emit keyDown(event->key(), event->modifiers());
    QWidget::keyPressEvent(event);
}

}  // namespace maplens::ui
