// The counts line and the exit status every command of pixdoc-cli ends with.
#include <gtest/gtest.h>

#include "cli/run_tally.h"

namespace pixdoc::cli {
namespace {

// The unreadable folder counts among the errors, so 错误 shows 1 although failed is 0; the 未处理 count
// is added only when showUnprocessed is set.
TEST(RunTally, TheCountsLineNamesTheUnprocessedOnlyWhenAsked) {
  // One of the errors is a folder the search could not read.
  RunTally tally{.counts = {.images = 9,
                            .done = 8,
                            .qualified = 5,
                            .unqualified = 3,
                            .failed = 0,
                            .unreadableFolders = 1}};
  EXPECT_EQ(CountsLine(tally), "图像:9 合格:5 不合格:3 错误:1");
  tally.showUnprocessed = true;
  EXPECT_EQ(CountsLine(tally), "图像:9 合格:5 不合格:3 错误:1 未处理:1");
}

TEST(RunTally, TheExitStatusFollowsTheWorstResult) {
  struct Case {
    RunTally tally;
    Outcome outcome;
  };
  // The cases run from best to worst: an empty tally is AllQualified, one unqualified image gives
  // SomeUnqualified, and a failure, an unreadable folder or failedOtherwise gives SomeFailed. An
  // interrupted run gives Interrupted even when failures are present.
  for (const Case& c :
       {Case{{.counts = {.images = 2, .done = 2, .qualified = 2}}, Outcome::AllQualified},
        Case{{}, Outcome::AllQualified},
        Case{{.counts = {.images = 2, .done = 2, .qualified = 1, .unqualified = 1}},
             Outcome::SomeUnqualified},
        Case{{.counts = {.images = 2, .done = 2, .unqualified = 1, .failed = 1}},
             Outcome::SomeFailed},
        Case{{.counts = {.images = 2, .done = 2, .qualified = 2, .unreadableFolders = 1}},
             Outcome::SomeFailed},
        Case{{.counts = {.images = 1, .done = 1, .qualified = 1}, .failedOtherwise = true},
             Outcome::SomeFailed},
        Case{{.counts = {.images = 3, .done = 1, .failed = 1}, .interrupted = true},
             Outcome::Interrupted}}) {
    // The counts line is printed with a failing case to show which tally it was.
    EXPECT_EQ(OutcomeOf(c.tally), c.outcome) << CountsLine(c.tally);
  }
}

}  // namespace
}  // namespace pixdoc::cli
