// When a process started: with its id it names one process, also after the
// id has been given to another, so a file that records a process's id and
// start can tell whether that process still runs.
#pragma once

#include <optional>
#include <string>

namespace pixdoc::os {

// Field 22 of /proc/<pid>/stat (clock ticks after boot) as written there;
// nothing when no such process runs.
[[nodiscard]] std::optional<std::string> ProcessStartTime(long long pid);

}  // namespace pixdoc::os
