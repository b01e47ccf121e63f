// Asks the desktop not to blank the screen while a long search runs: an
// Inhibit request to the session's org.freedesktop.ScreenSaver service,
// made once per process and held until the process ends. Does nothing where
// no session bus or no such service exists (servers, CI). Cheap to call often.
#pragma once

namespace pixdoc::os {

void RequestKeepAwake();

}  // namespace pixdoc::os
