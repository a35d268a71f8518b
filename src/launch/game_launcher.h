// The launch: PLAY starts the game on the selected map with the options of the panel, then the
// program ends. The window is reached through LaunchHost, the operating system through the
// platform layer.
#pragma once

#include <QString>
#include <functional>

#include "launch/game_command.h"
#include "launch/game_folder.h"

namespace maplens {

enum class MessageIcon { Error, Information };

// A message box with an OK button.
struct Message {
    QString title;
    QString text;
    MessageIcon icon = MessageIcon::Error;
};

inline constexpr char kErrorTitle[] = "Error";
inline constexpr char kNoGameFolderText[] = "No find Unreal Tournament 2003 directory ?";
inline constexpr char kOtherFolderText[] = "Play only maps in  [ UT2003 \\ Maps ]  directory !!!";
inline constexpr char kOtherFolderText2004[] =
    "Play only maps in  [ UT2004 \\ Maps ]  directory !!!";

// What the launch needs of the window.
class LaunchHost {
  public:
    virtual ~LaunchHost() = default;
    // File name of the selected map package; empty when none is selected.
    virtual QString SelectedPackage() const = 0;
    // The folder shown in the folder panel, as a local path.
    virtual QString CurrentFolder() const = 0;
    virtual LaunchOptions Options() const = 0;
    virtual void SaveSettings() = 0;
    virtual void InitDirect3D() = 0;
    virtual void ReleaseDirect3D() = 0;
    virtual void HideWindow() = 0;
    virtual void ShowWindow() = 0;
    virtual void ShowMessage(const Message& message) = 0;
    // Ends the program at once, without its shut-down sequence.
    virtual void EndSystem() = 0;
};

class GameLauncher {
  public:
    // `chosenFolder` gives the System folder the player chose (empty: none); the game in use is
    // found anew at each click.
    explicit GameLauncher(LaunchHost& host, std::function<QString()> chosenFolder = {})
        : host_(host), chosenFolder_(std::move(chosenFolder)) {}

    // The click of PLAY.
    void Play();

  private:
    bool ShowsMapFolderOf(const Game& game) const;
    QString MapPath(const Game& game) const;
    void Refuse(const QString& text, MessageIcon icon);

    LaunchHost& host_;
    std::function<QString()> chosenFolder_;
};

}  // namespace maplens
