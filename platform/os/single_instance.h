// One running instance per user: an exclusive lock on qhsoft_pixdoc.lock in
// $XDG_RUNTIME_DIR (when that is a folder no other user can write to), else
// in the user's private folder of the temporary directory (UserTempFolder of
// private_folder.h, made 0700 and refused when another user owns it).
#pragma once

#include <string>

namespace pixdoc::os {

enum class InstanceLock {
  Held,           // this process holds the lock
  HeldElsewhere,  // another process holds it: an instance is running
  Failed,         // the lock could not be tried at all; `reason` says why
};

struct LockAttempt {
  InstanceLock state = InstanceLock::Failed;
  std::string reason;  // with Failed: the lock file and the system's reason
};

// Tries to take the lock for the rest of the process (Held also when asked
// again). name: "qhsoft_pixdoc".
[[nodiscard]] LockAttempt TryAcquireSingleInstance(const std::string& name);
// True when TryAcquireSingleInstance says Held.
[[nodiscard]] bool AcquireSingleInstance(const std::string& name);
[[nodiscard]] bool HoldsSingleInstance();
// True once the lock has been asked for, whatever the answer.
[[nodiscard]] bool AskedForSingleInstance();

// Where the lock file of `name` lives (for messages and tests).
[[nodiscard]] std::string SingleInstanceLockPath(const std::string& name);

}  // namespace pixdoc::os
