/*
 * Turns a millisecond count into a short Chinese duration text that names only the nonzero hours,
 * minutes and seconds.
 */
#include <string>

#include "src/util/progress.h"

namespace pixdoc {

std::string FormatElapsed(long long milliseconds) {
  const long long totalSeconds = milliseconds / 1000;
  const long long hours = totalSeconds / 60 / 60;  // not limited to a day
  const long long minutes = (totalSeconds / 60) % 60;
  const long long seconds = totalSeconds % 60;
  std::string text;
  if (hours > 0) text += std::to_string(hours) + "小时";
  if (minutes > 0) text += std::to_string(minutes) + "分钟";
  if (seconds > 0) text += std::to_string(seconds) + "秒";
  // All three units are zero only below one second, so 450 gives "450毫秒", while 60500 gives "1分钟"
  // and drops its 500 ms.
  if (text.empty()) text = std::to_string(milliseconds) + "毫秒";
  return text;
}

}  // namespace pixdoc
