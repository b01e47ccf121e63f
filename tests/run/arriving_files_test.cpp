// When a file that arrives in a watched folder is complete: the settle
// rules on real files, with the clock given by the test.
#include "src/run/watch/arriving_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace {

using pixdoc::ArrivingFiles;
using pixdoc::testing::ScratchFolder;
using namespace std::chrono_literals;

constexpr auto kSettle = 5s;

std::vector<std::string> Names(const std::vector<std::pair<std::string, pixdoc::SourceStamp>>& taken) {
  std::vector<std::string> names;
  for (const auto& [path, stamp] : taken) names.push_back(std::filesystem::path(path).filename());
  return names;
}

// A file last changed `age` ago by the wall clock.
void Age(const std::string& path, std::chrono::seconds age) {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  now.tv_sec -= static_cast<time_t>(age.count());
  const timeval times[2] = {now, now};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST(ArrivingFiles, AFileOpenForWritingIsNeverCompleteHoweverLongItWaits) {
  ScratchFolder folder;
  const std::string file = folder.Write("a.tif", "half");
  ArrivingFiles arriving(kSettle);
  const auto start = ArrivingFiles::Clock::now();
  arriving.Written(file, start);
  EXPECT_TRUE(arriving.TakeComplete(start + 1h).empty());
  EXPECT_FALSE(arriving.NextCheck().has_value());
  // Closed, it waits the settle time from the close.
  arriving.Closed(file, start + 1h);
  EXPECT_TRUE(arriving.TakeComplete(start + 1h + 4s).empty());
  EXPECT_EQ(Names(arriving.TakeComplete(start + 1h + 5s)), std::vector<std::string>{"a.tif"});
  EXPECT_TRUE(arriving.Empty());
}

TEST(ArrivingFiles, EachRuleDecidesWhenAFileIsComplete) {
  ScratchFolder folder;
  const auto t0 = ArrivingFiles::Clock::now();
  ArrivingFiles arriving(kSettle);
  // Renamed into place: at once.
  const std::string placed = folder.Write("placed.jpg", "whole");
  arriving.Placed(placed);
  // Found by a search, unchanged for longer than the settle time: at once.
  const std::string old = folder.Write("old.jpg", "old");
  Age(old, 1h);
  arriving.Found(old, t0);
  // Found, changed just now: after the settle time.
  const std::string fresh = folder.Write("fresh.jpg", "fresh");
  arriving.Found(fresh, t0);
  // Closed, then its times changed: the settle time begins again.
  const std::string touched = folder.Write("touched.jpg", "touched");
  arriving.Closed(touched, t0);
  arriving.Changed(touched, t0 + 3s);
  // Removed while it was written: at once, as nothing.
  const std::string removed = folder.Write("removed.jpg", "x");
  arriving.Written(removed, t0);
  std::filesystem::remove(removed);
  EXPECT_TRUE(arriving.Removed(removed));
  // Renamed away: forgotten.
  const std::string away = folder.Write("away.jpg", "x");
  arriving.Closed(away, t0);
  arriving.Forget(away);

  const auto now = arriving.TakeComplete(t0);
  EXPECT_EQ(Names(now), (std::vector<std::string>{"placed.jpg", "old.jpg", "removed.jpg"}));
  EXPECT_EQ(now[2].second, pixdoc::SourceStamp{});
  EXPECT_EQ(Names(arriving.TakeComplete(t0 + 5s)), std::vector<std::string>{"fresh.jpg"});
  EXPECT_EQ(Names(arriving.TakeComplete(t0 + 8s)), std::vector<std::string>{"touched.jpg"});
  EXPECT_TRUE(arriving.Empty());
  EXPECT_FALSE(arriving.Removed(away));
}

TEST(ArrivingFiles, AChangeTheKernelDidNotReportMakesTheFileWaitAgain) {
  ScratchFolder folder;
  const std::string file = folder.Write("share.tif", "part");
  const auto t0 = ArrivingFiles::Clock::now();
  ArrivingFiles arriving(kSettle);
  arriving.Found(file, t0);
  // Grown on a network share, with no event.
  folder.Write("share.tif", "part and the rest");
  EXPECT_TRUE(arriving.TakeComplete(t0 + 5s).empty());
  ASSERT_TRUE(arriving.NextCheck().has_value());
  EXPECT_EQ(*arriving.NextCheck(), t0 + 10s);
  const auto taken = arriving.TakeComplete(t0 + 10s);
  ASSERT_EQ(Names(taken), std::vector<std::string>{"share.tif"});
  EXPECT_EQ(taken[0].second.size, 17U);
}

}  // namespace
