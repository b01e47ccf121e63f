// The run engine with a fake executor: no processes, no waits. The fake
// ends its jobs in the order a test asks for, may end a job without a
// record (dropped), and the fake user of the engine can be told to see the
// run's end at any point.
#include "src/run/run_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "src/image/convert_image.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

ImageRecord RecordOf(int index, ImageOutcome outcome = ImageOutcome::Qualified) {
  return {.index = index,
          .outcome = outcome,
          .sourcePath = "in/" + std::to_string(index) + ".tif",
          .outputPath = "out/" + std::to_string(index) + ".pdf",
          .lines = {"image " + std::to_string(index)}};
}

// Converts nothing: Wait ends running jobs, the most recently started first
// (or the oldest first), one or all per call.
class FakeExecutor : public ImageExecutor {
 public:
  FakeExecutor(int room, bool newestFirst, bool allAtOnce)
      : room_(room), newestFirst_(newestFirst), allAtOnce_(allAtOnce) {}

  bool HasRoom() const override { return static_cast<int>(running_.size()) < room_; }
  void Start(ImageJob job) override {
    EXPECT_TRUE(HasRoom());
    // A page made apart writes no PDF; the image's own job does.
    for (const ImageJob& other : running_) {
      if (other.page >= 0 || job.page >= 0) continue;
      EXPECT_NE(other.outputPath, job.outputPath) << "images " << other.index << " and "
                                                  << job.index << " write one PDF at once";
    }
    started.push_back(job.index);
    startedPages.emplace_back(job.index, job.page);
    running_.push_back(std::move(job));
    maxRunning = std::max(maxRunning, static_cast<int>(running_.size()));
  }
  std::vector<JobEnd> Wait(int) override {
    std::vector<JobEnd> ends;
    while (!running_.empty() && (ends.empty() || allAtOnce_)) {
      auto it = newestFirst_ ? running_.end() - 1 : running_.begin();
      JobEnd end{std::move(*it), std::nullopt};
      running_.erase(it);
      if (dropped.count(end.job.index) == 0) end.record = RecordOf(end.job.index, OutcomeOf(end.job.index));
      ended.push_back(end.job.index);
      ends.push_back(std::move(end));
    }
    ++waits;
    if (onWait) onWait();
    return ends;
  }
  int Running() const override { return static_cast<int>(running_.size()); }
  void Interrupt() override { ++interrupts; }
  bool InProcess() const override { return room_ == 1; }

  ImageOutcome OutcomeOf(int index) const {
    const auto it = outcomes.find(index);
    return it == outcomes.end() ? ImageOutcome::Qualified : it->second;
  }

  std::vector<int> started;
  std::vector<std::pair<int, int>> startedPages;  // image, page (-1: the image's own job)
  std::vector<int> ended;
  std::set<int> dropped;  // ended without a record
  std::map<int, ImageOutcome> outcomes;
  std::function<void()> onWait;
  int interrupts = 0;
  int waits = 0;
  int maxRunning = 0;

 private:
  const int room_;
  const bool newestFirst_;
  const bool allAtOnce_;
  std::vector<ImageJob> running_;
};

// Records what the engine asks and tells.
class FakeUser : public RunEngineUser {
 public:
  bool Terminating() override {
    ++questions;
    if (terminateAtQuestion >= 0 && questions > terminateAtQuestion) terminating = true;
    return terminating;
  }
  std::optional<ImageRecord> EarlierResult(int index) override {
    asked.push_back(index);
    const auto it = earlier.find(index);
    if (it == earlier.end()) return std::nullopt;
    return it->second;
  }
  std::string OutputPath(int index) override {
    const auto it = sharedPdf.find(index);
    return it != sharedPdf.end() ? it->second : "out/" + std::to_string(index) + ".pdf";
  }
  ImageJob NewJob(int index, const std::string& outputPath, bool) override {
    EXPECT_FALSE(terminating) << "image " << index << " made after the end was seen";
    const auto it = sources.find(index);
    return {.index = index,
            .sourcePath = it != sources.end() ? it->second : "in/" + std::to_string(index) + ".tif",
            .outputPath = outputPath};
  }
  std::string PagesFolder(int index) override {
    return pagesFolder.empty() ? std::string() : pagesFolder + std::to_string(index) + "/";
  }
  bool OutputIsSource(int index, const std::string&) override {
    return overSource.count(index) != 0;
  }
  void Finished(const ImageRecord& record, bool fromEarlier, int finishedCount, bool) override {
    finished.push_back(record.index);
    if (fromEarlier) takenOver.push_back(record.index);
    EXPECT_EQ(finishedCount, static_cast<int>(finished.size()));
    last[record.index] = record;
  }
  void InListOrder(const ImageRecord& record) override { inOrder.push_back(record.index); }

  bool terminating = false;
  int terminateAtQuestion = -1;  // from this many questions on, the run is to end
  int questions = 0;
  std::map<int, ImageRecord> earlier;
  std::map<int, std::string> sharedPdf;
  std::map<int, std::string> sources;  // images that are files (others: "in/<index>.tif")
  std::string pagesFolder;             // set: images of several pages are made page by page
  std::set<int> overSource;
  std::vector<int> asked;
  std::vector<int> finished;
  std::vector<int> takenOver;
  std::vector<int> inOrder;
  std::map<int, ImageRecord> last;
};

std::vector<int> Range(int first, int last) {
  std::vector<int> range;
  for (int i = first; i <= last; ++i) range.push_back(i);
  return range;
}

TEST(RunEngine, RecordsComeInListOrderWhateverTheOrderImagesEnd) {
  struct Case {
    const char* name;
    int room;
    bool newestFirst;
    bool allAtOnce;
  };
  for (const Case& c : {Case{"one at a time", 1, true, false},
                        Case{"three, newest ends first", 3, true, false},
                        Case{"three, oldest ends first", 3, false, false},
                        Case{"four, all end together", 4, true, true}}) {
    FakeExecutor executor(c.room, c.newestFirst, c.allAtOnce);
    executor.outcomes = {{2, ImageOutcome::Failed}, {5, ImageOutcome::Unqualified}};
    FakeUser user;
    const EngineOutcome outcome = ConvertImages(executor, 1, 7, user);
    EXPECT_EQ(user.inOrder, Range(1, 7)) << c.name;
    EXPECT_EQ(user.finished, executor.ended) << c.name;
    EXPECT_EQ(executor.started, Range(1, 7)) << c.name;
    EXPECT_EQ(outcome.finished, 7) << c.name;
    EXPECT_FALSE(outcome.interrupted) << c.name;
    EXPECT_EQ(executor.maxRunning, c.room) << c.name;
    EXPECT_EQ(executor.interrupts, 0) << c.name;
    EXPECT_EQ(user.last[2].outcome, ImageOutcome::Failed) << c.name;
  }
}

// The pages of a long image go to the workers the largest first, so that a
// costly page is not the last one left; the image's own job, which puts
// them into the PDF in page order, starts once all of them have ended.
TEST(RunEngine, PagesOfALongImageStartTheLargestFirst) {
  PIXDOC_REQUIRE_TOOLS("tiffcp");
  const testing::ScratchFolder scratch;
  const std::string scans = std::string(PIXDOC_SOURCE_DIR) + "/tests/data/real_scans/";
  // Group 4 pages of 86, 133, 105 and again 86 KB.
  const std::string volume = scratch.Path() + "volume.tif";
  ASSERT_EQ(testing::RunTool({"tiffcp", "-c", "g4", scans + "8087_054.3B.tif",
                              scans + "pageseg1.tif", scans + "feyn.tif",
                              scans + "8087_054.3B.tif", volume})
                .status,
            0);
  FakeExecutor executor(2, false, false);
  FakeUser user;
  user.sources = {{1, volume}};
  user.pagesFolder = scratch.Path() + "pages/";
  const EngineOutcome outcome = ConvertImages(executor, 1, 1, user);
  EXPECT_EQ(outcome.finished, 1);
  const std::vector<std::pair<int, int>> order = {{1, 1}, {1, 2}, {1, 0}, {1, 3}, {1, -1}};
  EXPECT_EQ(executor.startedPages, order);
}

TEST(RunEngine, AShardsRangeIsConvertedAndNothingElse) {
  FakeExecutor executor(2, true, false);
  FakeUser user;
  const EngineOutcome outcome = ConvertImages(executor, 4, 6, user);
  EXPECT_EQ(executor.started, Range(4, 6));
  EXPECT_EQ(user.inOrder, Range(4, 6));
  EXPECT_EQ(outcome.finished, 3);

  FakeExecutor idle(2, true, false);
  FakeUser none;
  EXPECT_EQ(ConvertImages(idle, 5, 4, none).finished, 0);
  EXPECT_TRUE(idle.started.empty());
  EXPECT_EQ(idle.waits, 0);
}

TEST(RunEngine, ImagesOfOnePdfAreNeverInHandTogetherAndTheLaterStartsLater) {
  FakeExecutor executor(4, false, false);
  FakeUser user;
  // Images 2, 3 and 5 write one PDF.
  user.sharedPdf = {{2, "out/same.pdf"}, {3, "out/same.pdf"}, {5, "out/same.pdf"}};
  ConvertImages(executor, 1, 6, user);
  EXPECT_EQ(executor.started, Range(1, 6));
  auto position = [](const std::vector<int>& list, int index) {
    return std::find(list.begin(), list.end(), index) - list.begin();
  };
  // Each ends before the next of its PDF starts: the later wins.
  EXPECT_LT(position(executor.ended, 2), position(executor.ended, 3));
  EXPECT_LT(position(executor.ended, 3), position(executor.ended, 5));
  EXPECT_EQ(user.inOrder, Range(1, 6));
}

TEST(RunEngine, EarlierResultsAreTakenOverInPlaceOfAConversion) {
  FakeExecutor executor(2, true, false);
  FakeUser user;
  user.earlier = {{1, RecordOf(1)}, {3, RecordOf(3, ImageOutcome::Unqualified)}, {6, RecordOf(6)}};
  const EngineOutcome outcome = ConvertImages(executor, 1, 6, user);
  EXPECT_EQ(executor.started, (std::vector<int>{2, 4, 5}));
  EXPECT_EQ(user.takenOver, (std::vector<int>{1, 3, 6}));
  EXPECT_EQ(user.inOrder, Range(1, 6));
  EXPECT_EQ(user.asked, Range(1, 6)) << "each image asked for once, in list order";
  EXPECT_EQ(user.last[3].outcome, ImageOutcome::Unqualified);
  EXPECT_EQ(outcome.finished, 6);
}

TEST(RunEngine, APdfPathOverASourceFailsItsImageWithoutConvertingIt) {
  FakeExecutor executor(2, true, false);
  FakeUser user;
  user.overSource = {2};
  ConvertImages(executor, 1, 3, user);
  EXPECT_EQ(executor.started, (std::vector<int>{1, 3}));
  EXPECT_EQ(user.inOrder, Range(1, 3));
  EXPECT_EQ(user.last[2].outcome, ImageOutcome::Failed);
  ASSERT_FALSE(user.last[2].lines.empty());
  bool named = false;
  for (const std::string& line : user.last[2].lines) {
    named = named || line.find(std::string(kOutputIsSource) + "out/2.pdf") != std::string::npos;
  }
  EXPECT_TRUE(named);
}

// A worker that dies while the run goes on gives a failed record like any
// other image (the pool makes it); one that ends without a record is an
// image dropped because the run is ending: nothing more starts, and the
// images that ended after it are still handed over.
TEST(RunEngine, ADroppedImageEndsTheRunButKeepsWhatEndedAfterIt) {
  FakeExecutor executor(3, false, false);
  executor.dropped = {2};
  executor.outcomes = {{4, ImageOutcome::Failed}};
  FakeUser user;
  const EngineOutcome outcome = ConvertImages(executor, 1, 8, user);
  EXPECT_TRUE(outcome.interrupted);
  EXPECT_EQ(executor.started, Range(1, 4)) << "3 and 4 started while 2 ran";
  EXPECT_EQ(user.inOrder, (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(outcome.finished, 3);
  EXPECT_EQ(executor.Running(), 0) << "every image in hand is waited for";
}

// The end of the run seen at every point: nothing starts after it, the
// executor hears of it once, the images in hand are waited for and handed
// over in list order, and the run counts as interrupted exactly when an
// image was still to be started.
TEST(RunEngine, AnInterruptionAtEachPointStopsStartingAndKeepsEveryEndedImage) {
  for (const int room : {1, 3}) {
    for (int point = 0; point < 40; ++point) {
      FakeExecutor executor(room, true, false);
      FakeUser user;
      user.terminateAtQuestion = point;
      const EngineOutcome outcome = ConvertImages(executor, 1, 6, user);
      const std::string where = "room " + std::to_string(room) + ", point " + std::to_string(point);
      EXPECT_EQ(executor.Running(), 0) << where;
      std::vector<int> sorted = user.finished;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(user.inOrder, sorted) << where;
      EXPECT_EQ(sorted, executor.started) << where;
      EXPECT_EQ(outcome.finished, static_cast<int>(user.finished.size())) << where;
      EXPECT_EQ(outcome.interrupted, executor.started.size() < 6u) << where;
      if (user.terminating) {
        EXPECT_LE(executor.interrupts, 1) << where;
      } else {
        EXPECT_EQ(executor.interrupts, 0) << where;
        EXPECT_EQ(executor.started, Range(1, 6)) << where;
      }
    }
  }
}

TEST(RunEngine, AnInterruptionSeenInAWaitReachesTheExecutorOnce) {
  FakeExecutor executor(2, true, false);
  FakeUser user;
  executor.onWait = [&] {
    if (executor.waits == 2) user.terminating = true;
  };
  const EngineOutcome outcome = ConvertImages(executor, 1, 9, user);
  EXPECT_EQ(executor.interrupts, 1);
  EXPECT_TRUE(outcome.interrupted);
  EXPECT_LT(executor.started.size(), 9u);
  EXPECT_EQ(user.inOrder, Range(1, static_cast<int>(user.inOrder.size())));
}

}  // namespace
}  // namespace pixdoc

namespace pixdoc {
namespace {

// A run whose list grows while it converts (a watched folder): images
// added while others are in hand and while nothing is, in list order, and
// the end only when asked, with nothing in hand.
class GrowingUser : public FakeUser {
 public:
  std::optional<int> GrownLast() override { return known; }
  void AwaitImages() override {
    ++awaits;
    // Nothing in hand: two more arrive, then, the third time, the end.
    if (awaits < 3) {
      known += 2;
    } else {
      terminating = true;
    }
  }
  int known = 0;
  int awaits = 0;
};

TEST(RunEngine, AGrowingListIsConvertedAsItGrowsUntilTheRunIsAskedToEnd) {
  for (const int room : {1, 3}) {
    FakeExecutor executor(room, true, false);
    GrowingUser user;
    user.known = 3;
    // One image arrives while the first are in hand.
    executor.onWait = [&] {
      if (executor.waits == 1) ++user.known;
    };
    const EngineOutcome outcome = ConvertImages(executor, 1, 0, user);
    EXPECT_EQ(executor.started, Range(1, 8)) << room;
    EXPECT_EQ(user.inOrder, Range(1, 8)) << room;
    EXPECT_EQ(outcome.finished, 8) << room;
    EXPECT_EQ(user.awaits, 3) << room;
    EXPECT_EQ(executor.Running(), 0) << room;
  }
}

}  // namespace
}  // namespace pixdoc
