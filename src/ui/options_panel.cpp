#include "ui/options_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

namespace maplens::ui {
namespace {

// A text box's layout limit, kept for typing while a longer text from the settings file shows.
constexpr char kTypingLimit[] = "typingLimit";

// Shows `text` whole: the layout's limit holds for typing only (a 9999 from the file stands in a
// field of three characters).
void SetFieldText(QLineEdit* field, const QString& text) {
    field->setMaxLength(
        std::max(field->property(kTypingLimit).toInt(), static_cast<int>(text.size())));
    field->setText(text);
}

}  // namespace

OptionsPanel::OptionsPanel(const OptionControls& controls) : c_(controls) {
    for (QLineEdit* field : NumberFields()) {
        field->setProperty(kTypingLimit, field->maxLength());
        // Typing never lengthens a text past its limit; a longer one shrinks back to it.
        QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
            field->setMaxLength(
                std::max(field->property(kTypingLimit).toInt(), static_cast<int>(text.size())));
        });
    }
}

std::array<QLineEdit*, 5> OptionsPanel::NumberFields() const {
    return {c_.Text1, c_.Text2, c_.Text3, c_.Text4, c_.NumberOfBots};
}

void OptionsPanel::Restore(const Settings& settings) {
    c_.Combo1->setCurrentIndex(settings.botSkill);
    SetFieldText(c_.Text1, settings.maxLives);
    SetFieldText(c_.Text2, settings.timeLimit);
    SetFieldText(c_.Text3, settings.scoreLimit);
    SetFieldText(c_.Text4, settings.friendlyFire);
    SetFieldText(c_.NumberOfBots, settings.numberOfBots);
    for (int i = 0; i < kCheckBoxes; ++i) c_.checks[i]->setChecked(settings.checks[i]);
}

void OptionsPanel::Store(Settings& settings) const {
    settings.botSkill = c_.Combo1->currentIndex();
    settings.numberOfBots = c_.NumberOfBots->text();
    settings.maxLives = c_.Text1->text();
    settings.timeLimit = c_.Text2->text();
    settings.scoreLimit = c_.Text3->text();
    settings.friendlyFire = c_.Text4->text();
    for (int i = 0; i < kCheckBoxes; ++i) settings.checks[i] = c_.checks[i]->isChecked();
}

LaunchOptions OptionsPanel::Options() const {
    LaunchOptions options;
    if (c_.Combo2->currentIndex() >= 0) options.gameType = c_.Combo2->currentText();
    options.numberOfBots = c_.NumberOfBots->text();
    options.botSkill = c_.Combo1->currentIndex();
    options.maxLives = c_.Text1->text();
    options.timeLimit = c_.Text2->text();
    options.scoreLimit = c_.Text3->text();
    for (int i = 0; i < kCheckBoxes; ++i) options.checks[i] = c_.checks[i]->isChecked();
    return options;
}

void OptionsPanel::FillGameTypes(const QString& gameTypeCaption) {
    c_.Combo2->clear();
    const QStringList items = GameTypeItems(gameTypeCaption);
    c_.Combo2->addItems(items);
    c_.Combo2->setCurrentIndex(items.isEmpty() ? -1 : 0);
}

}  // namespace maplens::ui
