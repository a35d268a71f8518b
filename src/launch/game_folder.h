// The game's System folder on this machine, as the launch finds it.
#pragma once

#include <QString>

namespace maplens {

// The System folder (the folder of the game's executable) that the game's installation entry
// names, as PLAY uses it, as a local folder that exists, found in any letter case; empty without
// an installation.
QString InstalledSystemFolder();

}  // namespace maplens
