/*
 * Checks FormatElapsed: under a second milliseconds show, otherwise leftover milliseconds drop and
 * zero units vanish (3660500 gives hours and minutes only); hours never roll into days.
 */
#include <gtest/gtest.h>

#include "src/util/progress.h"

namespace pixdoc {
namespace {

TEST(FormatElapsed, NamesHoursMinutesSecondsOrMilliseconds) {
  const struct {
    long long ms;
    const char* text;
  } cases[] = {
      {0, "0毫秒"},
      {999, "999毫秒"},
      {1000, "1秒"},
      {1999, "1秒"},
      {61000, "1分钟1秒"},
      {3600000, "1小时"},
      {3661500, "1小时1分钟1秒"},
      {3660500, "1小时1分钟"},
      {25LL * 3600000, "25小时"},
      {60000, "1分钟"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatElapsed(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace pixdoc
