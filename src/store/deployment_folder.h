// The folders the helpers are deployed into, and the deployed files
// themselves, judged before anything is run from them.
#pragma once

#include <string>

#include "src/store/stored_payloads.h"

namespace pixdoc {

// Makes `folder` and the folders missing above it with mode 0755 whatever
// the umask. An existing folder must be a folder (a symbolic link to one is
// judged by where it leads) owned by this user or root; group and other
// write permission on one of our own is taken away, since anyone who may
// write there may swap a helper for a program of their own. Otherwise
// raises pixdoc::Error with `failure` directly followed by the reason.
void EnsureDeploymentFolder(const std::string& folder, const std::string& failure);

// True when `path` is a regular file (not a symbolic link) owned by this
// user or root, writable by no one else, of the size and SHA-256 in `digest`: the
// helper the program carries, unchanged.
[[nodiscard]] bool IsIntactCopy(const std::string& path, const StoredFileDigest& digest);

}  // namespace pixdoc
