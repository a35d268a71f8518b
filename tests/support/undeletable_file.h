// Makes an existing file impossible to delete for as long as the object lives, so that a test
// can show what a command does past a file it cannot delete. Linux marks the file immutable
// (which needs the right to do so); Windows holds it open without sharing its deletion.
#pragma once

#include <QString>

namespace maplens::testing {

class UndeletableFile {
  public:
    // False when this system or user cannot hold the file so; the test then has nothing to show.
    bool Hold(const QString& path);
    ~UndeletableFile();

  private:
    void* handle_ = nullptr;  // Windows
    int fd_ = -1;             // Linux
    int flags_ = 0;
};

}  // namespace maplens::testing
