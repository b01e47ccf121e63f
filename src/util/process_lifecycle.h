// What the process does once at start and once at end.
#pragma once

#include <sys/types.h>

namespace pixdoc {

// Computes the temporary folder (does not create it) and fixes process-wide
// settings. Call once before any window or run.
void ProcessStart();

// Deletes the temporary folder, but only when this process holds the
// single-instance lock (or never asked for it), so that a second instance
// that ends at once cannot pull the folder away from the running one.
// Errors are ignored.
void ProcessEnd();

// A process that converts for another one (a worker for its run) names it
// here: from then on its results are put in place only while that process
// lives (RequesterAlive), so a worker that outlived its run (stopped, then
// continued) renames nothing into the output folder.
void ServeRequester(pid_t requester);
// Whether the process this one converts for is still alive; always true in
// a process that converts for itself.
[[nodiscard]] bool RequesterAlive();

}  // namespace pixdoc
