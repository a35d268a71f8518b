// A label of the window. Its caption is set through SetCaption, which raises `changed` on every
// setting (also when the text stays the same), and it reports clicks. A carriage return and line
// feed in a caption break the line.
#pragma once

#include <QColor>
#include <QLabel>

namespace maplens::ui {

class LabelControl : public QLabel {
    Q_OBJECT

  public:
    explicit LabelControl(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    QColor ForeColor() const;
    void SetForeColor(const QColor& color);

  signals:
    void changed();
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QString caption_;
    bool pressed_ = false;
};

}  // namespace maplens::ui
