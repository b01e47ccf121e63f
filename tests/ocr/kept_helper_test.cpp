// The OCR helper kept for a thread's pages: one process takes page after
// page; a helper that dies in the middle of a page fails that page alone
// and a new one takes the next; the environment check keeps its helper of
// its own; releasing ends the kept helper.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/ocr/helper/kept_helper.h"
#include "src/ocr/helper/ocr_environment_check.h"
#include "src/ocr/helper/ocr_runner.h"
#include "src/ocr/helper/ocr_work_folder.h"
#include "src/ocr/layout/layout_document.h"
#include "tests/imaging/fixture_images.h"
#include "tests/ocr/standin_helper_fixture.h"
#include "tests/support/file_contents.h"

namespace pixdoc::ocr {
namespace {

using Strings = std::vector<std::string>;

class KeptHelper : public testing::StandinHelperTest {
 protected:
  void SetUp() override {
    StandinHelperTest::SetUp();
    ::setenv("PIXDOC_STANDIN_PIDS", Scratch().File("pids.log").c_str(), 1);
  }

  OcrResult RunPage(const std::string& helper) {
    auto bitmap = testing::BilevelPicture(40, 30);
    LayoutDocument document;
    return RunOcr({.bitmap = bitmap.get(),
                   .caption = "scan.tif",
                   .helperPath = helper,
                   .document = &document});
  }

  std::unique_ptr<OcrInProgress> BeginPage(const std::string& helper) {
    auto bitmap = testing::BilevelPicture(40, 30);
    return BeginOcr({.bitmap = bitmap.get(), .caption = "scan.tif", .helperPath = helper});
  }

  // The process that handled each request, in order.
  Strings Pids() const {
    Strings pids;
    std::istringstream in(testing::ReadFile(Scratch().File("pids.log")));
    for (std::string line; std::getline(in, line);) pids.push_back(line);
    return pids;
  }
};

TEST_F(KeptHelper, OneHelperTakesPageAfterPageWithTheNineArguments) {
  const std::string helper = InstallHelper();
  Script({"ok\tfirst\txml", "ok\tsecond\txml", "ok\tthird\txml"});

  for (const char* expected : {"first", "second", "third"}) {
    OcrResult page;
    ASSERT_TRUE((page = RunPage(helper)).recognised) << page.status << page.reason;
    EXPECT_EQ(page.text, expected);
  }

  const Strings pids = Pids();
  ASSERT_EQ(pids.size(), 3u);
  EXPECT_EQ(pids[1], pids[0]);
  EXPECT_EQ(pids[2], pids[0]);
  EXPECT_EQ(std::to_string(KeptHelperPid()), pids[0]);
  const std::string work = OcrWorkFolder();
  for (const testing::HelperStart& start : Starts()) {
    EXPECT_EQ(start.program, helper);
    EXPECT_EQ(start.environment, "OMP_THREAD_LIMIT=1");
    EXPECT_EQ(start.args, (Strings{work + "qhocr_temp0.tif", work + "qhocr_temp0.txt", "0", "0",
                                   work + "qhocr_temp.tif", "0", "0", "第1次尝试--scan.tif", "1"}));
  }
  EXPECT_EQ(WorkFolderLeftovers(), Strings{});
}

TEST_F(KeptHelper, AHelperKilledInTheMiddleOfAPageFailsOnlyThatPage) {
  const std::string helper = InstallHelper();
  // Both attempts of the first page end the helper; the next page is read.
  Script({"ok\tgood\txml", "ok\tlost\txml\tdie", "ok\tlost\txml\tdie", "ok\tnext page\txml"});
  OcrResult page;
  ASSERT_TRUE((page = RunPage(helper)).recognised);
  const int first = KeptHelperPid();

  EXPECT_FALSE((page = RunPage(helper)).recognised);
  // No text; the report names the signal, after a status code.
  EXPECT_TRUE(page.status == "e9" && page.reason.starts_with("被信号终止:9("))
      << page.status << page.reason;
  ASSERT_TRUE((page = RunPage(helper)).recognised);
  EXPECT_EQ(page.text, "next page");

  const Strings pids = Pids();
  ASSERT_EQ(pids.size(), 4u);
  EXPECT_EQ(pids[1], std::to_string(first));
  EXPECT_NE(pids[2], pids[1]) << "the second attempt went to the dead helper";
  EXPECT_NE(pids[3], pids[2]);
  EXPECT_NE(::kill(first, 0), 0) << "the dead helper was not reaped";
  EXPECT_EQ(WorkFolderLeftovers(), Strings{});
}

// A page whose helper gives no proper answer has none, whatever files the
// helper left, and its report says what happened; the helper is gone and
// the next page gets a new one.
TEST_F(KeptHelper, APageWithoutAProperAnswerFailsSayingWhy) {
  const std::string helper = InstallHelper();
  struct Case {
    const char* name;
    const char* extra;  // the stand-in's behaviour on the page's attempts
    bool timeLimit;     // the page has a time limit (short, for the test)
    const char* report;
  };
  const Case cases[] = {
      {"killed", "die", false, "被信号终止:9("},
      {"aborted", "abort", false, "被信号终止:6("},
      {"bytes after the status line", "trail", false, "回答无效,已停止"},
      {"stopped past the page's time limit", "stall", true, "超时:1秒后已停止"},
  };
  Strings script;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string failing = std::string("ok\tlost\txml\t") + c.extra;
    script.resize(Starts().size(), "ok\tunused\txml");
    // A page whose time ran out is not tried a second time.
    script.insert(script.end(), c.timeLimit ? 1 : 2, failing);
    script.push_back("ok\tnext page\txml");
    Script(script);
    if (c.timeLimit) SetKeptHelperTimeLimit(std::chrono::milliseconds(300));
    OcrResult page;
    EXPECT_FALSE((page = RunPage(helper)).recognised) << page.status << page.reason;
    ClearKeptHelperTimeLimit();
    EXPECT_NE((page.status + page.reason).find(c.report), std::string::npos) << page.status << page.reason;
    const Strings pids = Pids();
    ASSERT_GE(pids.size(), 2u);
    EXPECT_NE(::kill(std::stoi(pids.back()), 0), 0) << "the helper was left running";

    ASSERT_TRUE((page = RunPage(helper)).recognised);
    EXPECT_EQ(page.text, "next page");
  }
  EXPECT_EQ(WorkFolderLeftovers(), Strings{});
}

TEST_F(KeptHelper, AHelperGoneBetweenPagesIsReplacedWithoutLosingThePage) {
  const std::string helper = InstallHelper();
  Script({"ok\tone\txml", "ok\ttwo\txml"});
  OcrResult page;
  ASSERT_TRUE((page = RunPage(helper)).recognised);
  ASSERT_EQ(::kill(KeptHelperPid(), SIGKILL), 0);

  ASSERT_TRUE((page = RunPage(helper)).recognised);
  EXPECT_EQ(page.text, "two");
  EXPECT_EQ(Starts().size(), 2u);
}

// A page handed over ahead is read while the caller works on; its answer is
// taken later, and the attempts that follow run as for any page.
TEST_F(KeptHelper, APageBegunAheadIsFinishedByTheSameHelper) {
  const std::string helper = InstallHelper();
  // The first page's first attempt reads nothing: its second is made when
  // the page is finished.
  Script({"ok\t\txml", "ok\tsecond try\txml", "ok\tnext page\txml"});
  std::unique_ptr<OcrInProgress> begun = BeginPage(helper);
  ASSERT_NE(begun, nullptr);
  LayoutDocument document;
  const OcrResult page = begun->Finish(&document);
  ASSERT_TRUE(page.recognised) << page.status << page.reason;
  EXPECT_EQ(page.text, "second try");
  EXPECT_FALSE(document.IsEmpty());
  begun.reset();  // nothing left to drop

  OcrResult next;
  ASSERT_TRUE((next = RunPage(helper)).recognised);
  EXPECT_EQ(next.text, "next page");
  const Strings pids = Pids();
  ASSERT_EQ(pids.size(), 3u);
  EXPECT_EQ(pids[1], pids[0]);
  EXPECT_EQ(pids[2], pids[0]);
  const Strings starts = {Starts()[0].args[7], Starts()[1].args[7]};
  EXPECT_EQ(starts, (Strings{"第1次尝试--scan.tif", "第2次尝试--scan.tif"}));
  EXPECT_EQ(WorkFolderLeftovers(), Strings{});
}

// A page begun ahead and then not wanted (it is shown turned, or its image
// failed) does not keep the helper: one still reading is stopped, the call's
// files go, and the next page is read by a new helper. BeginOcr returns
// while the helper reads (the stand-in here never answers).
TEST_F(KeptHelper, APageDroppedWhileReadStopsItsHelper) {
  const std::string helper = InstallHelper();
  Script({"ok\tlost\txml\tstall", "ok\tturned page\txml"});
  std::unique_ptr<OcrInProgress> begun = BeginPage(helper);
  ASSERT_NE(begun, nullptr);
  const int reading = KeptHelperPid();
  ASSERT_GT(reading, 0);
  // Dropped once the helper has taken the page (its request is logged).
  for (int waited = 0; Starts().empty() && waited < 500; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(Starts().size(), 1u);
  begun->Drop();
  EXPECT_NE(::kill(reading, 0), 0) << "the helper of the dropped page still runs";

  OcrResult page;
  ASSERT_TRUE((page = RunPage(helper)).recognised) << page.status << page.reason;
  EXPECT_EQ(page.text, "turned page");
  EXPECT_NE(KeptHelperPid(), reading);
  EXPECT_EQ(WorkFolderLeftovers(), Strings{});
}

// A helper started ahead of the first page takes it; starting ahead again
// keeps the running one.
TEST_F(KeptHelper, AHelperStartedAheadTakesTheFirstPage) {
  const std::string helper = InstallHelper();
  Script({"ok\tfirst\txml"});
  PrestartKeptHelper(helper, 2);
  const int ahead = KeptHelperPid();
  ASSERT_GT(ahead, 0);
  PrestartKeptHelper(helper, 2);
  EXPECT_EQ(KeptHelperPid(), ahead);

  OcrResult page;
  ASSERT_TRUE((page = RunPage(helper)).recognised) << page.status << page.reason;
  EXPECT_EQ(page.text, "first");
  EXPECT_EQ(Pids(), Strings{std::to_string(ahead)});
}

TEST_F(KeptHelper, TheCheckRunsAHelperOfItsOwnAndReleaseEndsTheKeptOne) {
  const std::string helper = InstallHelper();
  Script({"ok\t开发环境\t-\tdemo", "ok\tpage\txml"});
  ASSERT_TRUE(CheckOcrEnvironment(helper, {}, true));
  EXPECT_EQ(KeptHelperPid(), -1);

  OcrResult page;
  ASSERT_TRUE((page = RunPage(helper)).recognised);
  const int kept = KeptHelperPid();
  ASSERT_GT(kept, 0);
  EXPECT_NE(Pids()[1], Pids()[0]);

  ReleaseKeptHelper();
  EXPECT_EQ(KeptHelperPid(), -1);
  EXPECT_NE(::kill(kept, 0), 0) << "the released helper still runs";
}

TEST_F(KeptHelper, AnotherHelperFileGetsAHelperOfItsOwn) {
  const std::string first = InstallHelper();
  Script({"ok\tpage\txml"});
  OcrResult page;
  ASSERT_TRUE((page = RunPage(first)).recognised);
  const int firstPid = KeptHelperPid();

  const std::string second = InstallHelper("hmocr");
  ASSERT_TRUE((page = RunPage(second)).recognised);
  EXPECT_NE(KeptHelperPid(), firstPid);
  EXPECT_EQ(Starts().back().program, second);
  EXPECT_NE(::kill(firstPid, 0), 0) << "the first helper still runs";
}

}  // namespace
}  // namespace pixdoc::ocr
