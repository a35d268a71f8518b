// The options panel: the game options that the settings file keeps and the launch puts on the
// game's command line. It moves values between its controls and the plain data of both, and
// fills the game type list from a map's game type.
#pragma once

#include <QString>
#include <array>

#include "launch/game_command.h"
#include "launch/settings_file.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace maplens::ui {

struct OptionControls {
    QComboBox* Combo1;  // bot skill
    QComboBox* Combo2;  // game type
    QLineEdit* NumberOfBots;
    QLineEdit* Text1;                            // max lives
    QLineEdit* Text2;                            // time limit
    QLineEdit* Text3;                            // score limit
    QLineEdit* Text4;                            // friendly fire
    std::array<QCheckBox*, kCheckBoxes> checks;  // Check1 ... Check5
};

class OptionsPanel {
  public:
    // Takes the number fields' layout limits as their typing limits.
    explicit OptionsPanel(const OptionControls& controls);

    // Puts the saved options into the controls; the folder is not the panel's.
    void Restore(const Settings& settings);
    // The options as the controls hold them, into `settings` (the folder is left as it is).
    void Store(Settings& settings) const;

    LaunchOptions Options() const;

    // Refills the game type list from the caption of the game type label: the items of the game
    // type table with the first selected, or none.
    void FillGameTypes(const QString& gameTypeCaption);

  private:
    std::array<QLineEdit*, 5> NumberFields() const;

    OptionControls c_;
};

}  // namespace maplens::ui
