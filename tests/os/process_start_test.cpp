// A process's start time from /proc: the same for one process whenever it
// is asked, nothing for an id no process has.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "platform/os/process_start.h"

namespace pixdoc::os {
namespace {

TEST(ProcessStart, NamesARunningProcessAndNothingElse) {
  const std::optional<std::string> mine = ProcessStartTime(::getpid());
  ASSERT_TRUE(mine);
  EXPECT_FALSE(mine->empty());
  EXPECT_EQ(mine->find_first_not_of("0123456789"), std::string::npos) << *mine;
  EXPECT_EQ(ProcessStartTime(::getpid()), mine);
  // The first process started before this one.
  const std::optional<std::string> first = ProcessStartTime(1);
  ASSERT_TRUE(first);
  EXPECT_LE(std::stoull(*first), std::stoull(*mine));
  for (const long long none : {0LL, -1LL, static_cast<long long>(INT_MAX) + 1}) {
    EXPECT_FALSE(ProcessStartTime(none)) << none;
  }
}

}  // namespace
}  // namespace pixdoc::os
