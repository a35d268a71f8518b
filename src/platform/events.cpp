/*
 * Delivers pending Qt events or blocks the calling thread.
 */
#include "platform/events.h"

#include <QCoreApplication>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace maplens::platform {

void PumpEvents() { QCoreApplication::processEvents(); }

void Sleep(int milliseconds) {
    if (milliseconds <= 0) return;
#ifdef _WIN32
    ::Sleep(static_cast<DWORD>(milliseconds));
#else
    timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    // A signal cuts nanosleep short; the remainder written to `wait` is slept next.
    while (nanosleep(&wait, &wait) != 0) {
    }
#endif
}

}  // namespace maplens::platform
