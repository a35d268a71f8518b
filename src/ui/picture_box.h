// A picture box: a background colour, a picture and a backing image that holds what the box
// shows (the picture and whatever was drawn over it). Sized to its picture on request.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "cache/preview_picture.h"

namespace maplens::ui {

class PictureBox : public QWidget, public PreviewPicture {
    Q_OBJECT

  public:
    explicit PictureBox(QWidget* parent = nullptr);

    void SetBackgroundColor(const QColor& color);
    void SetSizedToPicture(bool on) { sizedToPicture_ = on; }

    // The picture: setting it repaints the backing image from the background and the picture.
    const QPixmap& Picture() const { return picture_; }
    void SetPicture(const QPixmap& picture);
    // An empty picture: the box shows its background only.
    void ClearPicture() { SetPicture(QPixmap()); }
    // What the box shows now: the picture with the drawing over it.
    QPixmap Image() const { return QPixmap::fromImage(backing_); }

    // PreviewPicture
    QImage& BackingImage() override { return backing_; }
    QColor BackgroundColor() const override { return background_; }
    void Refresh() override { repaint(); }
    void SetPersistentDrawing(bool on) override { persistentDrawing_ = on; }
    bool PersistentDrawing() const override { return persistentDrawing_; }

  signals:
    void mouseMoved(Qt::MouseButtons buttons, QPoint position);
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void RedrawBacking();

    QColor background_ = Qt::black;
    QPixmap picture_;
    QImage backing_;
    bool sizedToPicture_ = false;
    bool persistentDrawing_ = false;
};

}  // namespace maplens::ui
