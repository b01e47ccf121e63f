// The process-wide message-pump hook. Long steps call PumpMessages() so a
// window front end can repaint and take input; the window installs its event
// processing, elsewhere the hook does nothing.
#pragma once

#include <functional>

namespace pixdoc::os {

void SetPumpHook(std::function<void()> hook);
void PumpMessages();

// Set by the front end when the application is shutting down; waits give up
// and a run stops before its next image. SetTerminating is a lock-free atomic
// store and so may be called from a signal handler.
void SetTerminating(bool terminating);
[[nodiscard]] bool IsTerminating();

}  // namespace pixdoc::os
