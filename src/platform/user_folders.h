// The folders that the system gives a user's files and an installed program's files. On Linux
// and the other systems of the XDG base directory rules, an installed copy of the program keeps
// a user's files in the user's data folder and finds its own shared files beside its bin
// folder. Windows has neither: there the program keeps its files beside itself, wherever it is.
#pragma once

#include <QString>

namespace maplens::platform {

// The user's home folder: $HOME, else the home folder of the user's account. Empty when there
// is none, and on Windows.
QString HomeFolder();

// The user's data folder by the XDG base directory rules: $XDG_DATA_HOME when it holds an
// absolute path, else .local/share in the home folder. Empty when there is neither, and on
// Windows.
QString UserDataHome();

// The prefix of the installation that the program in `programFolder` belongs to: the folder
// above `programFolder` when that is the prefix's bin folder and the prefix holds the sample
// maps installed with the program, which nothing else makes. Empty for a build folder, a copy
// anywhere else (also one in ~/.local/bin beside a user's data folder ~/.local/share/maplens),
// and on Windows.
QString InstallPrefixOf(const QString& programFolder);

// The sample maps in the installation of `prefix` (share/maplens/maps).
QString InstalledSampleMaps(const QString& prefix);

}  // namespace maplens::platform
