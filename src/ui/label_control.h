// A label of the window. Its caption is set through SetCaption, which raises `changed` on every
// setting (also when the text stays the same), and it reports clicks. A carriage return and line
// feed in a caption break the line. The controls of the text's direction that a file name may
// carry are not shown: they would reorder what the label shows, not only their own text.
#pragma once

#include <QColor>
#include <QLabel>

namespace maplens::ui {

// `text` without the characters that set the direction of the text after them (embeddings,
// overrides, isolates and the direction marks): what the window shows of names from outside.
QString WithoutDirectionControls(const QString& text);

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
