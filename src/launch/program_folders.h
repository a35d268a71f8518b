// Where the program keeps its files and which folder its map list shows when the settings name
// none.
//
// A copy run from its build folder, or from any folder that is not an installation's bin
// folder, keeps the cache folder MapsDDS and the settings file katalog.ini beside itself and
// starts in its own folder. An installed copy never writes into its installation: it keeps them
// in the user's data folder (maplens in $XDG_DATA_HOME, ~/.local/share/maplens when that is not
// set), and starts in the game's map folder when the Wine registry knows the game, else in the
// sample maps installed with it. The game's map folder is that of the installed game, UT2003's
// or UT2004's.
#pragma once

#include <QString>

namespace maplens {

// The folder that holds a user's files of the installed program, in the user's data folder.
inline constexpr char kUserFolderName[] = "maplens";

// What the choice asks of the system.
class FolderSystem {
  public:
    virtual ~FolderSystem() = default;
    // The folder of the running program.
    virtual QString ProgramFolder() const = 0;
    // The prefix of the installation that holds the program; empty when it is not installed.
    virtual QString InstallPrefix() const = 0;
    // The sample maps installed with the program (share/maplens/maps under the prefix).
    virtual QString SampleMapsFolder() const = 0;
    // The user's home folder and data folder ($XDG_DATA_HOME or ~/.local/share); empty when
    // there is none. Both with links resolved as far as they exist.
    virtual QString HomeFolder() const = 0;
    virtual QString UserDataHome() const = 0;
    // The game's map folder as a local folder that exists, when the game's installation entry
    // names one; empty otherwise.
    virtual QString GameMapFolder() const = 0;
};

struct ProgramFolders {
    // Holds MapsDDS and katalog.ini.
    QString data;
    // The folder the map list shows when the settings name none, and where the folder panel
    // goes when the saved folder cannot be shown.
    QString start;
    // Why no folder can hold the user's files; empty when `data` can be used.
    QString error;
};

// The folders of the program that `system` describes. An installed program whose data folder
// would lie inside its installation gets an error instead, unless the installation lies in the
// user's own home folder (as one installed to ~/.local).
ProgramFolders ChooseProgramFolders(const FolderSystem& system);

// The folder of the running program and the system's answers for it.
class SystemFolders : public FolderSystem {
  public:
    explicit SystemFolders(QString programFolder);

    QString ProgramFolder() const override { return programFolder_; }
    QString InstallPrefix() const override { return prefix_; }
    QString SampleMapsFolder() const override;
    QString HomeFolder() const override;
    QString UserDataHome() const override;
    QString GameMapFolder() const override;

  private:
    QString programFolder_;
    QString prefix_;
};

// The local System folder of the game in use for the program in `programFolder`: the one the
// player chose in its window (kept in maplens.ini in its data folder), else the installed game's;
// empty without a game.
QString GameInUseSystemFolder(const QString& programFolder);

}  // namespace maplens
