// The names of the files that appear in one folder while a program works in it: made there, or
// moved in from elsewhere. A program that keeps a listing of the folder learns from it whether
// the listing still holds, instead of listing the folder again for every question.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace maplens::platform {

class FolderWatch {
  public:
    // Watches `folder` from now on. Where the system cannot watch it (no such folder, no watch
    // left to the user, a system without watches) nothing is watched.
    explicit FolderWatch(const QString& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool Watching() const { return handle_ >= 0 && !stopped_; }
    // The names that appeared since the watch began or since the last call, in the order they
    // appeared; std::nullopt when that is not known: nothing is watched, or names were lost
    // (more came than the system keeps for the watch). Once unknown, unknown for good. Not for
    // two threads at once.
    std::optional<QStringList> Appeared();

    // Ends the watch before the object goes: Appeared() answers std::nullopt from now on. The
    // system lets go of a watch in the background, where the end of a watch still in place waits
    // for it (milliseconds): a program that stops the watch once it needs it no more, and destroys
    // it later, does not wait.
    void Stop();

  private:
    int handle_ = -1;
    int watch_ = -1;
    bool stopped_ = false;
};

}  // namespace maplens::platform
