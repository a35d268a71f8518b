// The row of buttons along the window's bottom, each with its two faces (at rest, under the
// pointer), and the hover rule: every move of the pointer sets the whole row, whatever it shows.
#pragma once

#include <QWidget>
#include <array>
#include <utility>
#include <vector>

#include "ui/image_control.h"

namespace maplens::ui {

class ButtonRow {
  public:
    using Faces = std::array<ImageControl*, 2>;  // at rest, under the pointer
    struct Button {
        ImageControl* control;
        const Faces* faces;
    };

    // `about` is the button that opens `aboutPanel`.
    ButtonRow(std::vector<Button> buttons, const ImageControl* about, QWidget* aboutPanel)
        : buttons_(std::move(buttons)), about_(about), aboutPanel_(aboutPanel) {}

    const std::vector<Button>& Buttons() const { return buttons_; }

    // Each button shows its face at rest and follows the pointer.
    void Prepare();
    // The pointer over `button`: its face under the pointer, every other at rest. The about panel
    // closes, except over the About button itself.
    void OverButton(const ImageControl* button);
    // The pointer over the window's background: every face at rest, the about panel closed.
    void OverBackground();
    // The pointer over the preview: every face at rest but the About button's, which keeps what
    // it shows, and the about panel stays as it is.
    void OverPreview();

  private:
    void SetFaces(const ImageControl* hovered, const ImageControl* untouched);

    std::vector<Button> buttons_;
    const ImageControl* about_;
    QWidget* aboutPanel_;
};

}  // namespace maplens::ui
