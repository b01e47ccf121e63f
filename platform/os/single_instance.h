// One running instance per user: an exclusive lock on qhsoft_pixdoc.lock in
// $XDG_RUNTIME_DIR (else the temporary directory, with the user id in the name).
#pragma once

#include <string>

namespace pixdoc::os {

// Tries to take the lock for the rest of the process. True when this process
// holds it (also when asked again). name: "qhsoft_pixdoc".
[[nodiscard]] bool AcquireSingleInstance(const std::string& name);
[[nodiscard]] bool HoldsSingleInstance();
// True once AcquireSingleInstance has been called, whatever it returned.
[[nodiscard]] bool AskedForSingleInstance();

// Where the lock file of `name` lives (for messages and tests).
[[nodiscard]] std::string SingleInstanceLockPath(const std::string& name);

}  // namespace pixdoc::os
