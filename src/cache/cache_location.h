// Where the screenshot cache lives: MapsDDS in the data folder, or, when no file can be made
// there, a temporary folder that stands in for it until the program ends, with the reason as it
// is told to the user once.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace maplens {

class CacheLocation {
  public:
    // Makes the data folder and its MapsDDS when missing and tries a file in each.
    explicit CacheLocation(const QString& dataFolder);

    // The cache folder to use.
    QString Path() const { return path_; }
    // Empty when MapsDDS can be written; else the message naming the folder and the reason.
    QString Problem() const { return problem_; }

  private:
    QString path_;
    QString problem_;
    std::unique_ptr<QTemporaryDir> temporary_;  // removed with its files when this goes
};

}  // namespace maplens
