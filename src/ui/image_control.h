// An image control of the window: a picture with Click, MouseDown, MouseUp and MouseMove. A face
// copied from another image control remembers where it came from, so that a handler can ask
// which face a button shows.
#pragma once

#include <QLabel>
#include <QPixmap>

namespace maplens::ui {

class ImageControl : public QLabel {
    Q_OBJECT

  public:
    explicit ImageControl(QWidget* parent = nullptr);

    // Gives the control its own picture (not a copy of a face).
    void SetPicture(const QPixmap& picture);
    // Copies the picture of `face` into this control.
    void CopyPictureFrom(const ImageControl& face);
    // True when the picture shown is the one last copied from `face`.
    bool ShowsPictureOf(const ImageControl& face) const { return source_ == &face; }

    // The place in twips; the pixel place follows it. Kept exactly, so that steps of a fraction
    // of a pixel add up.
    int LeftTwips() const { return leftTwips_; }
    int TopTwips() const { return topTwips_; }
    void MoveTwips(int left, int top);

  signals:
    // A press and release of the primary button over the control.
    void clicked();
    // `position` is in pixels inside the control; `buttons` is the state after the event.
    void mouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, QPoint position);
    void mouseUp(Qt::MouseButton button, Qt::MouseButtons buttons, QPoint position);
    void mouseMoved(Qt::MouseButtons buttons, QPoint position);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    const ImageControl* source_ = nullptr;
    bool pressed_ = false;
    int leftTwips_ = 0;
    int topTwips_ = 0;
};

}  // namespace maplens::ui
