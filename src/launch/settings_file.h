// The settings file `katalog.ini` in the program's folder: the folder being browsed and the game
// options of the options panel, from one run to the next.
#pragma once

#include <QString>
#include <array>

#include "launch/settings_format.h"

namespace maplens {

inline constexpr char kSettingsFileName[] = "katalog.ini";

// The twelve values as the window's controls hold them.
struct Settings {
    QString folder;
    int botSkill = 0;  // -1 when no skill is selected
    QString numberOfBots = QStringLiteral("0");
    QString maxLives = QStringLiteral("0");
    QString timeLimit = QStringLiteral("0");
    QString scoreLimit = QStringLiteral("0");
    QString friendlyFire = QStringLiteral("0");
    std::array<bool, kCheckBoxes> checks{};

    bool operator==(const Settings&) const = default;
};

QString SettingsPath(const QString& programFolder);

// Reads the file of `programFolder`. A missing or unreadable file reads as empty lines; an empty
// folder line gives `programFolder`.
Settings LoadSettingsFile(const QString& programFolder);
// Reads the file in `folder`; an empty folder line gives `startFolder`.
Settings LoadSettingsFile(const QString& folder, const QString& startFolder);

// Writes the file of `programFolder` whole or not at all. False when it could not be written;
// an earlier file is then left as it was.
bool SaveSettingsFile(const QString& programFolder, const Settings& settings);

}  // namespace maplens
