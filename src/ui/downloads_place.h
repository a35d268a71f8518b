// "Downloaded maps", the place of the drive list that shows the game's download cache: its maps
// by their real names, the file each name stands for, and the install of one into the game. The
// window reaches it through these few calls; it holds no widget.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "downloads/downloaded_maps.h"
#include "launch/game_choice.h"
#include "platform/drives.h"

namespace maplens::ui {

class DownloadsPlace {
  public:
    explicit DownloadsPlace(GameChoice& choice) : choice_(choice) {}

    // Appends the place to `drives` when the game in use has a download cache on disk.
    void AddTo(QList<platform::Drive>& drives);
    // True when `folder` is the place.
    bool Shows(const QString& folder) const;
    // The cache read afresh: its maps' real names, in the order of its list.
    QStringList ReadNames();
    // The cached file the real name `name` stands for; empty when the cache has none.
    QString FileOf(const QString& name) const;
    // Installs the map `name` with what it needs, asking `asker` first and reporting to it after;
    // the map's file in the game when it is there afterwards, else empty.
    QString Install(const QString& name, InstallAsker& asker);

  private:
    GameChoice& choice_;
    QString folder_;  // the place; empty without one
    DownloadedMaps maps_;
};

}  // namespace maplens::ui
