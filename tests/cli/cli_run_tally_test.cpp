// The counts line and the exit status every command of pixdoc-cli ends with.
#include <gtest/gtest.h>

#include "cli/run_tally.h"

namespace pixdoc::cli {
namespace {

TEST(RunTally, TheCountsLineNamesTheUnprocessedOnlyWhenAsked) {
  RunTally tally{.images = 9, .qualified = 5, .unqualified = 3, .errors = 1};
  EXPECT_EQ(CountsLine(tally), "图像:9 合格:5 不合格:3 错误:1");
  tally.showUnprocessed = true;
  tally.unprocessed = 0;
  EXPECT_EQ(CountsLine(tally), "图像:9 合格:5 不合格:3 错误:1 未处理:0");
}

TEST(RunTally, TheExitStatusFollowsTheWorstResult) {
  struct Case {
    RunTally tally;
    Outcome outcome;
  };
  for (const Case& c : {Case{{.images = 2, .qualified = 2}, Outcome::AllQualified},
                        Case{{}, Outcome::AllQualified},
                        Case{{.images = 2, .qualified = 1, .unqualified = 1},
                             Outcome::SomeUnqualified},
                        Case{{.images = 2, .unqualified = 1, .errors = 1}, Outcome::SomeFailed},
                        Case{{.images = 1, .qualified = 1, .failedOtherwise = true},
                             Outcome::SomeFailed},
                        Case{{.images = 3, .errors = 1, .interrupted = true},
                             Outcome::Interrupted}}) {
    EXPECT_EQ(OutcomeOf(c.tally), c.outcome) << CountsLine(c.tally);
  }
}

}  // namespace
}  // namespace pixdoc::cli
