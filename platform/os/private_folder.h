// Folders that only the current user can change: where the program keeps
// its state, logs, page files and single-instance lock when no folder of its
// own is at hand. A folder in a place every user can write to (/tmp) could
// otherwise be made first by another user and filled with symbolic links.
#pragma once

#include <string>

namespace pixdoc::os {

// Makes `folder` (and the folders above it, 0700) when missing, with mode
// 0700 whatever the umask. An existing folder is accepted only when it is a
// real folder (not a symbolic link) owned by this user; its group and other
// permissions are then taken away. Returns false with the reason in `why`
// when the folder is not ours or cannot be made private.
[[nodiscard]] bool EnsurePrivateFolder(const std::string& folder, std::string& why);

// True when `folder` may hold files others must not replace: a real folder
// owned by this user (or by root), not writable by other users.
// Group write is accepted only for folders owned by this user whose group
// is the user's own primary group (Debian's per-user groups).
[[nodiscard]] bool IsFolderSafe(const std::string& folder, std::string& why);

// The per-user folder in the system's temporary directory ($TMPDIR when it
// is absolute, else /tmp): "<tmp>/qhsoft-<uid>/", ending with "/". Not
// created here; pass it to EnsurePrivateFolder.
[[nodiscard]] std::string UserTempFolder();

}  // namespace pixdoc::os
