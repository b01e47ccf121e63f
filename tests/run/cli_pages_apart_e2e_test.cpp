// pixdoc-cli on images of many pages with two workers: the pages are made
// by both workers and put into the PDF in page order, so the PDF is byte for
// byte the one of a run of one image at a time (deterministic mode), with
// the same logs; nothing of the pages is left behind; and a run stopped
// midway keeps the pages it made, so the run that resumes it makes only the
// others (counted as calls of the JBIG2 encoder, one per black-and-white
// page). The images are multi-page TIFFs put together from the real-scan
// corpus.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/child_process.h"
#include "tests/run/run_outputs.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using pixdoc::testing::LogLines;
using pixdoc::testing::PrivateRunOptions;
using pixdoc::testing::ReadFile;
using pixdoc::testing::Relative;
using pixdoc::testing::RunTool;
using pixdoc::testing::ScratchFolder;
using pixdoc::testing::SummaryLines;
using pixdoc::testing::TemporaryFolders;
using pixdoc::testing::Tree;

const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";
const std::string kScans = std::string(PIXDOC_SOURCE_DIR) + "/tests/data/real_scans/";

struct Outcome {
  int exitCode = -1;
  int termSignal = 0;
  std::string out;
  std::map<std::string, std::string> tree;  // the output folder
  std::vector<std::string> qualified;
  std::vector<std::string> unqualified;
};

class CliPagesApart : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pixdoc-cli is not built";
    PIXDOC_REQUIRE_TOOLS("tiffcp", "convert", "qpdf", "pdftotext", "setsid");
  }

  // A fresh run folder with its own copy of the program.
  void NewRun() {
    run_.emplace();
    fs::create_directories(run_->Path() + "bin");
    fs::create_directories(run_->Path() + "in");
    program_ = run_->Path() + "bin/pixdoc-cli";
    fs::copy_file(kCli, program_);
  }

  // in/<name>: the real scans, one page each, in this order.
  void MakeVolume(const std::string& name, const std::vector<std::string>& pages) {
    std::vector<std::string> args = {"tiffcp"};
    for (const std::string& page : pages) {
      if (page.ends_with(".jpg")) {
        // A colour page: the JPEG as an LZW TIFF of its own first.
        const std::string tiff = run_->Path() + fs::path(page).stem().string() + ".tif";
        ASSERT_EQ(RunTool({"convert", kScans + page, "-compress", "lzw", tiff}).status, 0);
        args.push_back(tiff);
      } else {
        args.push_back(kScans + page);
      }
    }
    args.push_back(run_->Path() + "in/" + name);
    const auto made = RunTool(args);
    ASSERT_EQ(made.status, 0) << made.err;
  }

  // A run over in/ into out/ with `extra` options; `stopWhen`, if given, is
  // asked every 20 ms and the run's process group gets SIGINT once it says
  // yes.
  Outcome Run(const std::vector<std::string>& extra,
              const std::vector<std::string>& environment = {},
              const std::function<bool()>& stopWhen = {}) {
    std::vector<std::string> args = {program_, "convert", run_->Path() + "in", Out(),
                                     "--log-dir", run_->Path() + "logs/"};
    args.insert(args.end(), extra.begin(), extra.end());
    pixdoc::os::SpawnOptions options = PrivateRunOptions(*run_);
    options.extraEnvironment.insert(options.extraEnvironment.end(), environment.begin(),
                                    environment.end());
    Outcome outcome;
    pixdoc::os::ChildProcess child;
    std::string error;
    if (!child.Start("setsid", args, options, error)) {
      ADD_FAILURE() << error;
      return outcome;
    }
    const auto start = std::chrono::steady_clock::now();
    bool sent = false;
    while (!child.WaitFor(20)) {
      if (stopWhen && !sent && stopWhen()) sent = ::kill(-child.Pid(), SIGINT) == 0;
      if (std::chrono::steady_clock::now() - start > std::chrono::minutes(10)) {
        ADD_FAILURE() << "the run did not end";
        ::kill(-child.Pid(), SIGKILL);
        child.WaitFor(-1);
        break;
      }
    }
    outcome.exitCode = child.ExitCode();
    outcome.termSignal = child.TermSignal();
    outcome.out = Relative(ReadFile(run_->File("stdout.txt")), run_->Path());
    outcome.tree = Tree(Out());
    outcome.qualified = LogLines(run_->Path() + "logs/处理日志_合格.txt");
    outcome.unqualified = LogLines(run_->Path() + "logs/处理日志_不合格.txt");
    for (auto* log : {&outcome.qualified, &outcome.unqualified}) {
      for (std::string& line : *log) line = Relative(line, run_->Path());
    }
    return outcome;
  }

  std::string Out() const { return run_->Path() + "out/"; }

  // The page lists the run keeps for image 1.
  int PreparedPages() const {
    const fs::path folder = Out() + ".pixdoc-pages/1";
    std::error_code error;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("page-") && name.find('-', 5) == std::string::npos) ++count;
    }
    return count;
  }

  std::optional<ScratchFolder> run_;
  std::string program_;
};

struct Case {
  const char* name;
  std::vector<std::string> options;
};

// Every route a page can take, and the text layer, on one volume of five
// real pages (four black-and-white scans and a colour one).
TEST_F(CliPagesApart, TwoWorkersWriteThePdfOfOneAtATime) {
  const std::vector<Case> cases = {
      {"plain", {}},
      {"two-layer", {"--two-layer"}},
      {"layers, PDF/A", {"--colour-mrc", "--pdfa", "2b"}},
      {"Group 4, JPEG", {"--bw-g4", "--colour-jpeg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewRun();
    MakeVolume("volume.tif", {"feyn.tif", "eurotext.tif", "lucasta.047.jpg", "phototest.tif",
                              "8071_093.3B.tif"});
    std::vector<std::string> one = c.options;
    one.insert(one.end(), {"-j", "1"});
    const Outcome reference = Run(one);
    ASSERT_EQ(reference.exitCode, 0) << reference.out;
    ASSERT_EQ(reference.tree.count("volume.pdf"), 1u) << pixdoc::testing::Names(reference.tree);
    fs::remove_all(Out());
    fs::remove_all(run_->Path() + "logs");
    std::vector<std::string> two = c.options;
    two.insert(two.end(), {"-j", "2"});
    const Outcome parallel = Run(two);
    EXPECT_EQ(parallel.exitCode, 0) << parallel.out;
    // Only the PDF is left: no pages, no journal.
    EXPECT_EQ(pixdoc::testing::Names(parallel.tree), "volume.pdf ");
    EXPECT_TRUE(parallel.tree == reference.tree) << "the PDFs differ in their bytes";
    EXPECT_EQ(parallel.qualified, reference.qualified);
    EXPECT_EQ(parallel.unqualified, reference.unqualified);
    EXPECT_EQ(SummaryLines(parallel.out), SummaryLines(reference.out));
    EXPECT_EQ(TemporaryFolders(run_->Path()), std::vector<std::string>{});
    const std::string pdf = run_->Path() + "volume.pdf";
    pixdoc::testing::WriteFile(pdf, parallel.tree.at("volume.pdf"));
    const auto check = RunTool({"qpdf", "--check", pdf});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(RunTool({"qpdf", "--show-npages", pdf}).out, "5\n");
  }
}

// Pages in page order: with the text layer, the words of each page of the
// PDF are those of its own scan (the first page is Feynman's, the second
// the European text, the fourth the photo test).
TEST_F(CliPagesApart, EachPageCarriesItsOwnScansText) {
  NewRun();
  MakeVolume("volume.tif", {"feyn.tif", "eurotext.tif", "lucasta.047.jpg", "phototest.tif"});
  const Outcome parallel = Run({"--two-layer", "-j", "2"});
  ASSERT_EQ(parallel.exitCode, 0) << parallel.out;
  const std::string pdf = run_->Path() + "volume.pdf";
  pixdoc::testing::WriteFile(pdf, parallel.tree.at("volume.pdf"));
  auto pageText = [&](int page) {
    return RunTool({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"})
        .out;
  };
  EXPECT_NE(pageText(1).find("Feynman"), std::string::npos) << pageText(1);
  EXPECT_NE(pageText(2).find("quick"), std::string::npos) << pageText(2);
  EXPECT_NE(pageText(4).find("quick brown"), std::string::npos) << pageText(4);
}

// A run stopped with a part of its pages made: the PDF is not there, the
// pages are kept, and the run that resumes it encodes only the pages not
// yet made and writes the PDF of a run that was never stopped.
TEST_F(CliPagesApart, ResumedRunMakesOnlyThePagesLeft) {
  NewRun();
  std::vector<std::string> pages;
  for (int i = 0; i < 4; ++i) {
    pages.insert(pages.end(), {"feyn.tif", "8071_093.3B.tif", "pageseg1.tif"});
  }
  MakeVolume("volume.tif", pages);
  const int pageCount = static_cast<int>(pages.size());
  // The reference run deploys the encoder; a wrapper then counts its calls.
  const Outcome reference = Run({"-j", "1"});
  ASSERT_EQ(reference.exitCode, 0) << reference.out;
  std::string encoder;
  for (const auto& entry : fs::recursive_directory_iterator(run_->Path() + "qhsoft")) {
    if (entry.path().filename() == "jbig2") encoder = entry.path().string();
  }
  ASSERT_FALSE(encoder.empty());
  const std::string calls = run_->Path() + "encoder-calls";
  const std::string wrapper = run_->Path() + "counting-jbig2";
  {
    std::ofstream script(wrapper);
    script << "#!/bin/sh\necho x >> '" << calls << "'\nexec '" << encoder << "' \"$@\"\n";
  }
  fs::permissions(wrapper, fs::perms::owner_all);
  const std::vector<std::string> environment = {"PIXDOC_JBIG2=" + wrapper};
  auto countCalls = [&] {
    const std::string text = ReadFile(calls);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  };
  fs::remove_all(Out());
  fs::remove_all(run_->Path() + "logs");

  const Outcome stopped =
      Run({"-j", "2"}, environment, [&] { return PreparedPages() >= pageCount / 2; });
  ASSERT_NE(stopped.exitCode, 0) << "the run ended before it was stopped";
  EXPECT_EQ(stopped.tree.count("volume.pdf"), 0u);
  const int kept = PreparedPages();
  EXPECT_GE(kept, pageCount / 2);
  EXPECT_LT(kept, pageCount);

  fs::remove(calls);
  const Outcome resumed = Run({"-j", "2", "--resume"}, environment);
  EXPECT_EQ(resumed.exitCode, 0) << resumed.out;
  EXPECT_LE(countCalls(), pageCount - kept);
  EXPECT_EQ(pixdoc::testing::Names(resumed.tree), "volume.pdf ");
  EXPECT_TRUE(resumed.tree == reference.tree) << "the PDFs differ in their bytes";
  EXPECT_EQ(resumed.qualified, reference.qualified);
}

// A page list that was tampered with (another key, a cut copy) is not
// taken: the page is made again and the PDF is the right one.
TEST_F(CliPagesApart, DamagedPagesAreMadeAgain) {
  NewRun();
  std::vector<std::string> pages;
  for (int i = 0; i < 4; ++i) {
    pages.insert(pages.end(), {"feyn.tif", "8071_093.3B.tif", "pageseg1.tif"});
  }
  MakeVolume("volume.tif", pages);
  const Outcome reference = Run({"-j", "1"});
  ASSERT_EQ(reference.exitCode, 0) << reference.out;
  fs::remove_all(Out());
  fs::remove_all(run_->Path() + "logs");
  // Stopped once its first pages are made.
  const Outcome stopped = Run({"-j", "2"}, {}, [&] { return PreparedPages() >= 3; });
  ASSERT_NE(stopped.exitCode, 0);
  const fs::path folder = Out() + ".pixdoc-pages/1";
  int damaged = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name == "page-0") {
      // Another source's page under this name.
      std::string text = ReadFile(entry.path().string());
      const size_t key = text.find('\n') + 1;
      text.insert(key, "9");
      pixdoc::testing::WriteFile(entry.path().string(), text);
      ++damaged;
    } else if (name.starts_with("page-1-")) {
      fs::resize_file(entry.path(), fs::file_size(entry.path()) / 2);
      ++damaged;
    }
  }
  EXPECT_GE(damaged, 1);
  const Outcome resumed = Run({"-j", "2", "--resume"});
  EXPECT_EQ(resumed.exitCode, 0) << resumed.out;
  EXPECT_TRUE(resumed.tree == reference.tree) << pixdoc::testing::Names(resumed.tree);
}

}  // namespace
