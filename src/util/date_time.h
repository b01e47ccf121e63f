// The fixed date and time formats of the process: "yyyy-MM-dd" and "hh:nn:ss"
// (24-hour), and "yyyyMMddhhnnss" in temporary names. Local time.
#pragma once

#include <ctime>
#include <string>

namespace pixdoc {

[[nodiscard]] std::string FormatDate(std::time_t when);           // 2026-12-13
[[nodiscard]] std::string FormatTime(std::time_t when);           // 09:05:07
[[nodiscard]] std::string FormatCompactDateTime(std::time_t when);  // 20261213090507

}  // namespace pixdoc
