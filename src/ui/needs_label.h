// LabelNeeds, the mark over the preview's lower right corner of a map the game cannot load as
// it is: a short text on red, its list shown on hover (a tooltip) and at once on a click.
#pragma once

#include <QLabel>

#include "ui/requirement_mark.h"

namespace maplens::ui {

class NeedsLabel : public QLabel, public RequirementsView {
    Q_OBJECT

  public:
    // Over the lower right corner of `preview`, hidden until a mark is shown.
    explicit NeedsLabel(QWidget* preview);

    void ShowRequirementMark(const QString& mark, const QString& details) override;
    void HideRequirementMark() override;
    // The selection disables the window for the length of its work.
    bool SelectionBusy() const override;
    void Defer(std::function<void()> call) override;
    void Deliver(std::function<void()> call) override;

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void PlaceInCorner();
};

}  // namespace maplens::ui
