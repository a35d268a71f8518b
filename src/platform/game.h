// The game as the operating system holds it: where it is installed, how its paths relate to the
// folders the window shows, and the start of its process.
//
// On Windows the installation entry is read from the registry, paths are the same on both sides
// and the game starts from its one command line. Elsewhere the game runs under Wine: the entry
// comes from the prefix's registry file, paths go through the prefix's drive links, and `wine`
// starts the game's executable with the rest of the command line as one argument. A native Linux
// program of the game is started directly.
#pragma once

#include <QString>

namespace maplens::platform {

// The game's System folder as its installation entry records it, followed by one terminating
// character; empty when there is no entry or it cannot be read. The entry is UT2003's.
QString ReadGameFolder();
// The same for the entry of `game` under Installed Apps ("UT2003" or "UT2004").
QString ReadGameFolder(const char* game);

// The local path of a path as the game sees it; empty when it has none.
QString GamePathToLocal(const QString& gamePath);

// The path the game sees for a local path; empty when the game cannot see it.
QString LocalPathToGame(const QString& localPath);

// The outcome of a start; `error` says, in words a player understands, what could not be
// started.
struct StartResult {
    bool started = false;
    QString error;
};

// Starts the game's `executable` (its path as the game sees it) with `arguments`, shown normally,
// without waiting for it. Never through a shell: `arguments` is one argument however it is
// spelled.
StartResult StartGame(const QString& executable, const QString& arguments);

// Starts a native program of the game (its local path) directly, without Wine, in its own
// folder, with `arguments` as one argument. Where there is no such program it is not started.
StartResult StartNativeGame(const QString& program, const QString& arguments);

}  // namespace maplens::platform
