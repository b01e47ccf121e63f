#include "platform/os/process_start.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace pixdoc::os {

std::optional<std::string> ProcessStartTime(long long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat", std::ios::binary);
  if (!in) return std::nullopt;
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields are counted after the last ")": the command name in field 2
  // may itself hold blanks and parentheses.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int index = 3; index <= 22; ++index) {
    if (!(fields >> field)) return std::nullopt;
  }
  return field;
}

}  // namespace pixdoc::os
