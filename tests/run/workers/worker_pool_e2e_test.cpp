// Conversion workers (pixdoc-cli in worker mode) driven by the pool
// directly: a worker that stops answering is ended when its image's time
// limit passes, that image alone fails, and the next image gets a new worker.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "src/run/workers/worker_pool.h"
#include "tests/imaging/fixture_images.h"
#include "tests/support/private_home.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";

class WorkerPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pixdoc-cli is not built";
    home_.emplace(scratch_.File("home"));
    in_ = scratch_.MakeFolder("in");
    out_ = scratch_.MakeFolder("out");
  }

  ImageJob Job(int index, const std::string& name) const {
    const std::string source = in_ + name + ".tif";
    imaging::PixPtr page = testing::BilevelPicture(200, 100);
    pixSetResolution(page.get(), 200, 200);
    EXPECT_EQ(pixWriteTiff(source.c_str(), page.get(), IFF_TIFF_G4, "w"), 0);
    ConversionSettings settings;
    settings.BwToJbig2 = false;
    return {.index = index, .sourcePath = source, .outputPath = out_ + name + ".pdf",
            .settings = settings};
  }

  // The next end the pool reports; a pool that reports none within a minute
  // has lost the job.
  static std::optional<JobEnd> NextEnd(WorkerPool& pool) {
    for (int slice = 0; slice < 600; ++slice) {
      std::vector<JobEnd> ends = pool.Wait(100);
      if (!ends.empty()) {
        EXPECT_EQ(ends.size(), 1u);
        return std::move(ends.front());
      }
    }
    ADD_FAILURE() << "no job ended";
    return std::nullopt;
  }

  testing::ScratchFolder scratch_;
  std::optional<testing::PrivateHome> home_;
  std::string in_;
  std::string out_;
};

TEST_F(WorkerPoolTest, AStoppedWorkerIsEndedAfterItsImagesTimeLimitAndOnlyThatImageFails) {
  // Image 2 gets a second; the others the ordinary rule, so that a busy
  // machine cannot fail them.
  WorkerPool pool({.program = kCli}, 1, scratch_.MakeFolder("tmp"),
                  [](const ImageJob& job) {
                    return job.index == 2 ? std::chrono::milliseconds(1000)
                                          : std::chrono::milliseconds(std::chrono::minutes(10));
                  });
  pool.Start(Job(1, "a"));
  const std::optional<JobEnd> first = NextEnd(pool);
  ASSERT_TRUE(first && first->record);
  EXPECT_NE(first->record->outcome, ImageOutcome::Failed) << first->record->lines.at(1);

  // The worker is idle and alive: stopped now, it takes the next job into
  // its socket and never answers.
  const std::vector<pid_t> workers = pool.WorkerPids();
  ASSERT_EQ(workers.size(), 1u);
  ASSERT_EQ(::kill(workers.front(), SIGSTOP), 0);
  const ImageJob stopped = Job(2, "b");
  pool.Start(stopped);
  const std::optional<JobEnd> second = NextEnd(pool);
  ASSERT_TRUE(second && second->record);
  EXPECT_EQ(second->job.index, 2);
  EXPECT_EQ(second->record->outcome, ImageOutcome::Failed);
  ASSERT_EQ(second->record->lines.size(), 3u);
  EXPECT_EQ(second->record->lines[1],
            std::string(kWorkerDied) + kWorkerTimedOut + "1" + kWorkerTimedOutTail + " " +
                stopped.sourcePath + " 大小:" + std::to_string(fs::file_size(stopped.sourcePath)));
  // The stopped worker is gone, not left behind stopped.
  EXPECT_EQ(::kill(workers.front(), 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_FALSE(fs::exists(stopped.outputPath));

  pool.Start(Job(3, "c"));
  const std::optional<JobEnd> third = NextEnd(pool);
  ASSERT_TRUE(third && third->record);
  EXPECT_NE(third->record->outcome, ImageOutcome::Failed) << third->record->lines.at(1);
  EXPECT_TRUE(fs::exists(out_ + "c.pdf"));
  EXPECT_NE(pool.WorkerPids(), workers);
}

}  // namespace
}  // namespace pixdoc
