/*
 * Sets the faces of a row of picture buttons by copying: each hover call goes over the whole row
 * through SetFaces, so no button has to be told that the pointer left it.
 */
#include "ui/button_row.h"

namespace maplens::ui {

void ButtonRow::Prepare() {
    for (const Button& button : buttons_) {
        button.control->CopyPictureFrom(*(*button.faces)[0]);
        button.control->setMouseTracking(true);
    }
}

// A null `hovered` matches no button, so all go to rest; a null `untouched` skips none.
void ButtonRow::SetFaces(const ImageControl* hovered, const ImageControl* untouched) {
    for (const Button& button : buttons_) {
        if (button.control == untouched) continue;
        button.control->CopyPictureFrom(*(*button.faces)[button.control == hovered ? 1 : 0]);
    }
}

void ButtonRow::OverButton(const ImageControl* button) {
    SetFaces(button, nullptr);
    if (button != about_) aboutPanel_->hide();
}

void ButtonRow::OverBackground() {
    SetFaces(nullptr, nullptr);
    aboutPanel_->hide();
}

void ButtonRow::OverPreview() {
    SetFaces(nullptr, about_);
}

}  // namespace maplens::ui
