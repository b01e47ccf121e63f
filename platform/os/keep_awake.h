// Asks the desktop not to blank the screen or suspend while a long search
// runs; does nothing where no such service exists. Cheap to call often.
#pragma once

namespace pixdoc::os {

void RequestKeepAwake();

}  // namespace pixdoc::os
