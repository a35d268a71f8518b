#include "platform/folder_watch.h"

#include <QFile>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#endif

namespace maplens::platform {

#ifdef __linux__

FolderWatch::FolderWatch(const QString& folder) {
    handle_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (handle_ < 0) return;
    // Not through a link: the folder as it is named.
    watch_ = ::inotify_add_watch(
        handle_, QFile::encodeName(folder).constData(),
        IN_CREATE | IN_MOVED_TO | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (watch_ < 0) {
        ::close(handle_);
        handle_ = -1;
    }
}

FolderWatch::~FolderWatch() {
    if (handle_ >= 0) ::close(handle_);
}

void FolderWatch::Stop() {
    if (handle_ < 0) return;
    // The watch goes in the background; a close now would wait for that, so the handle stays
    // open, unread, until the object goes.
    ::inotify_rm_watch(handle_, watch_);
    stopped_ = true;
}

std::optional<QStringList> FolderWatch::Appeared() {
    if (handle_ < 0 || stopped_) return std::nullopt;
    QStringList names;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(handle_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return names;
        if (got <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const ssize_t next = at + static_cast<ssize_t>(sizeof event + event.len);
            // Lost names, or the folder itself gone or moved: nothing is known any more.
            constexpr std::uint32_t kUnknown =
                IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT | IN_MOVE_SELF | IN_DELETE_SELF;
            if ((event.mask & kUnknown) != 0 || next > got) {
                ::close(handle_);
                handle_ = -1;
                return std::nullopt;
            }
            if (event.len > 0) {
                const char* name = buffer + at + sizeof event;
                names.append(QFile::decodeName(
                    QByteArray(name, static_cast<qsizetype>(::strnlen(name, event.len)))));
            }
            at = next;
        }
    }
    ::close(handle_);
    handle_ = -1;
    return std::nullopt;
}

#else

// Elsewhere nothing is watched: every question is answered by a listing, as before.
FolderWatch::FolderWatch(const QString&) {}
FolderWatch::~FolderWatch() = default;
void FolderWatch::Stop() {}
std::optional<QStringList> FolderWatch::Appeared() {
    return std::nullopt;
}

#endif

}  // namespace maplens::platform
