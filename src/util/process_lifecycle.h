// What the process does once at start and once at end.
#pragma once

namespace pixdoc {

// Computes the temporary folder (does not create it) and fixes process-wide
// settings. Call once before any window or run.
void ProcessStart();

// Deletes the temporary folder, but only when this process holds the
// single-instance lock (or never asked for it), so that a second instance
// that ends at once cannot pull the folder away from the running one.
// Errors are ignored.
void ProcessEnd();

}  // namespace pixdoc
