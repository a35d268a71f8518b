/*
 * Sets the immutable flag by ioctl and keeps the descriptor open, through which the destructor
 * restores the earlier flags.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFile>

#include "support/undeletable_file.h"

namespace maplens::testing {

bool UndeletableFile::Hold(const QString& path) {
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd_ < 0) return false;
    int flags = 0;
    if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
        // Saved before the immutable bit is added, so that the destructor's write clears it again.
        flags_ = flags;
        flags |= FS_IMMUTABLE_FL;
        if (::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0) return true;
    }
    ::close(fd_);
    fd_ = -1;
    return false;
}

UndeletableFile::~UndeletableFile() {
    if (fd_ < 0) return;
    ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
    ::close(fd_);
}

}  // namespace maplens::testing
