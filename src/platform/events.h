// Letting the window system deliver pending events inside a long handler, and pausing the
// thread. Everything runs on the one user-interface thread; these are the only two ways a
// handler waits.
#pragma once

namespace maplens::platform {

// Delivers the input, timer and repaint events that arrived meanwhile, then returns.
void PumpEvents();

// Blocks the thread for `milliseconds` without delivering events.
void Sleep(int milliseconds);

}  // namespace maplens::platform
