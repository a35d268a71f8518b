// The launch: PLAY starts the game on the selected map with the options of the panel, then the
// program ends. The window is reached through LaunchHost, the operating system through the
// platform layer.
#pragma once

#include <QString>

#include "launch/game_command.h"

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
    explicit GameLauncher(LaunchHost& host) : host_(host) {}

    // The click of PLAY.
    void Play();

  private:
    // The game's System folder without its terminator; empty when there is no installation.
    QString GameFolder() const;
    bool ShowsMapFolderOf(const QString& gameFolder) const;
    QString MapPath() const;
    void Refuse(const QString& text, MessageIcon icon);

    LaunchHost& host_;
};

}  // namespace maplens
