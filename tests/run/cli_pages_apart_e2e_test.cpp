// pixdoc-cli on images of many pages with two workers: the pages are made
// by both workers and put into the PDF in page order, so the PDF is byte for
// byte the one of a run of one image at a time (deterministic mode), with
// the same logs; nothing of the pages is left behind; and a run stopped
// midway keeps the pages it made, so the run that resumes it makes only the
// others (counted as calls of the JBIG2 encoder, one per black-and-white
// page). With --pdf-per-folder every folder becomes one PDF of its images'
// pages, with a bookmark per image; its pages are those of the images' own
// PDFs, rendered by poppler and mupdf; a folder with a failing image gets
// no PDF. The images are real scans, and multi-page TIFFs put together from
// them.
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

  // The page lists the run keeps for any image (of a volume too).
  int AllPreparedPages() const {
    std::error_code error;
    int count = 0;
    for (fs::recursive_directory_iterator it(Out() + ".pixdoc-pages", error), end;
         !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.starts_with("page-") && name.find('-', 5) == std::string::npos) ++count;
    }
    return count;
  }

  // The folder of the pages the run keeps for image 1.
  std::string PagesOfImage1() const { return Out() + ".pixdoc-pages/1/"; }

  // The lists of the pages kept for image 1 ("page-<frame>"), in name order.
  std::vector<std::string> MadePages() const {
    std::vector<std::string> made;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(PagesOfImage1(), error)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("page-") && name.find('-', 5) == std::string::npos) made.push_back(name);
    }
    std::sort(made.begin(), made.end());
    return made;
  }

  // The copies a page's list names: "<list>-<n>.<extension>", in name order.
  std::vector<std::string> CopiesOf(const std::string& list) const {
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(PagesOfImage1())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(list + "-")) copies.push_back(entry.path().string());
    }
    std::sort(copies.begin(), copies.end());
    return copies;
  }

  // The JBIG2 encoder an earlier run of this folder deployed, wrapped so
  // that its calls are counted (one per black-and-white page made):
  // encoderEnvironment_ makes a run use the wrapper, EncoderCalls() counts.
  void CountEncoderCalls() {
    std::string encoder;
    for (const auto& entry : fs::recursive_directory_iterator(run_->Path() + "qhsoft")) {
      if (entry.path().filename() == "jbig2") encoder = entry.path().string();
    }
    ASSERT_FALSE(encoder.empty());
    calls_ = run_->Path() + "encoder-calls";
    const std::string wrapper = run_->Path() + "counting-jbig2";
    {
      std::ofstream script(wrapper);
      script << "#!/bin/sh\necho x >> '" << calls_ << "'\nexec '" << encoder << "' \"$@\"\n";
    }
    fs::permissions(wrapper, fs::perms::owner_all);
    encoderEnvironment_ = {"PIXDOC_JBIG2=" + wrapper};
  }
  int EncoderCalls() const {
    const std::string text = ReadFile(calls_);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }

  // in/volume.tif of kDistinctPages, its PDF made by a run of one image at
  // a time (reference_), then a run of two workers stopped once `made` of
  // its pages are kept (kept_ of them were when it ended), its encoder
  // calls counted from then on.
  void StopWithPagesMade(int made) {
    NewRun();
    MakeVolume("volume.tif", kDistinctPages);
    reference_ = Run({"-j", "1"});
    ASSERT_EQ(reference_.exitCode, 0) << reference_.out;
    ASSERT_NO_FATAL_FAILURE(CountEncoderCalls());
    fs::remove_all(Out());
    fs::remove_all(run_->Path() + "logs");
    const Outcome stopped = Run({"-j", "2"}, encoderEnvironment_,
                                [&] { return PreparedPages() >= made; });
    ASSERT_NE(stopped.exitCode, 0) << "the run ended before it was stopped";
    ASSERT_EQ(stopped.tree.count("volume.pdf"), 0u);
    kept_ = PreparedPages();
    ASSERT_GE(kept_, made);
    ASSERT_LT(kept_, static_cast<int>(kDistinctPages.size())) << "no page was left to make";
    fs::remove(calls_);
  }

  // Resumes the stopped run: it writes the reference PDF and log, and makes
  // the pages not kept and `madeAgain` more.
  void ExpectResumedAsReference(int madeAgain) {
    const Outcome resumed = Run({"-j", "2", "--resume"}, encoderEnvironment_);
    EXPECT_EQ(resumed.exitCode, 0) << resumed.out;
    EXPECT_EQ(pixdoc::testing::Names(resumed.tree), "volume.pdf ");
    EXPECT_TRUE(resumed.tree == reference_.tree) << "the PDFs differ in their bytes";
    EXPECT_EQ(resumed.qualified, reference_.qualified);
    EXPECT_EQ(EncoderCalls(), static_cast<int>(kDistinctPages.size()) - kept_ + madeAgain);
  }

  // Eight black-and-white scans, each page unlike the others.
  const std::vector<std::string> kDistinctPages = {
      "feyn.tif",     "8071_093.3B.tif", "8087_054.3B.tif", "eurotext.tif",
      "pageseg1.tif", "phototest.tif",   "witten.tif",      "pport_g4.tif"};

  std::optional<ScratchFolder> run_;
  std::string program_;
  std::string calls_;
  std::vector<std::string> encoderEnvironment_;
  Outcome reference_;
  int kept_ = 0;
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
  // Pages are made the largest first: whichever two were made are damaged.
  std::vector<std::string> made;  // their records, "page-<frame>"
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("page-") && name.find('-', 5) == std::string::npos) made.push_back(name);
  }
  std::sort(made.begin(), made.end());
  ASSERT_GE(made.size(), 2u);
  // Another source's page under the first one's name.
  const std::string record = (folder / made[0]).string();
  std::string text = ReadFile(record);
  text.insert(text.find('\n') + 1, "9");
  pixdoc::testing::WriteFile(record, text);
  // The second one's data cut short.
  int cut = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(made[1] + "-")) {
      fs::resize_file(entry.path(), fs::file_size(entry.path()) / 2);
      ++cut;
    }
  }
  EXPECT_GE(cut, 1);
  const Outcome resumed = Run({"-j", "2", "--resume"});
  EXPECT_EQ(resumed.exitCode, 0) << resumed.out;
  EXPECT_TRUE(resumed.tree == reference.tree) << pixdoc::testing::Names(resumed.tree);
}

// A kept page is proven before it is taken, by the SHA-256 of each of its
// files: one byte changed in a page's file, its size unchanged, and the
// page is made again; the PDF is the reference's, byte for byte (the
// changed page would not decode).
TEST_F(CliPagesApart, APageWithOneByteChangedIsMadeAgain) {
  ASSERT_NO_FATAL_FAILURE(StopWithPagesMade(2));
  const std::vector<std::string> made = MadePages();
  ASSERT_FALSE(made.empty());
  const std::vector<std::string> copies = CopiesOf(made[0]);
  ASSERT_FALSE(copies.empty());
  std::string bytes = ReadFile(copies[0]);
  ASSERT_GT(bytes.size(), 100u);
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
  pixdoc::testing::WriteFile(copies[0], bytes);
  ExpectResumedAsReference(1);
}

// A page's file replaced by a symbolic link to a file outside the output
// folder is not read through the link, even when that file holds the very
// bytes the list names: the page is made again.
TEST_F(CliPagesApart, APageFileThatIsALinkIsNotFollowed) {
  ASSERT_NO_FATAL_FAILURE(StopWithPagesMade(2));
  const std::vector<std::string> made = MadePages();
  ASSERT_FALSE(made.empty());
  const std::vector<std::string> copies = CopiesOf(made[0]);
  ASSERT_FALSE(copies.empty());
  const std::string outside = run_->Path() + "outside.bin";
  fs::rename(copies[0], outside);
  fs::create_symlink(outside, copies[0]);
  ExpectResumedAsReference(1);
  EXPECT_TRUE(fs::exists(outside));
}

// The folder of an image's kept pages replaced by a link to a folder
// outside that holds the same pages: nothing is read through it and nothing
// written through it; every page is made again.
TEST_F(CliPagesApart, AKeptPagesFolderThatIsALinkIsNotFollowed) {
  ASSERT_NO_FATAL_FAILURE(StopWithPagesMade(2));
  const std::string outside = run_->Path() + "outside-pages";
  fs::rename(Out() + ".pixdoc-pages/1", outside);
  fs::create_symlink(outside, Out() + ".pixdoc-pages/1");
  const std::map<std::string, std::string> before = Tree(outside);
  ExpectResumedAsReference(kept_);
  EXPECT_TRUE(Tree(outside) == before) << "written through the link";
}

// Two kept pages renamed into each other's place: each list states the page
// it holds, so neither is taken for the other; both are made again and the
// pages stand in their order.
TEST_F(CliPagesApart, TwoPagesRenamedIntoEachOthersPlaceAreMadeAgain) {
  ASSERT_NO_FATAL_FAILURE(StopWithPagesMade(2));
  const std::vector<std::string> made = MadePages();
  ASSERT_GE(made.size(), 2u);
  const std::string folder = PagesOfImage1();
  fs::rename(folder + made[0], folder + "swap");
  fs::rename(folder + made[1], folder + made[0]);
  fs::rename(folder + "swap", folder + made[1]);
  ExpectResumedAsReference(2);
}

// A kept page whose file grew (bytes appended, as a file replaced by a
// larger one) is made again: the page renders, and the whole PDF is, as in
// a run that was never stopped.
TEST_F(CliPagesApart, APageFileThatGrewIsMadeAgain) {
  ASSERT_NO_FATAL_FAILURE(StopWithPagesMade(2));
  const std::vector<std::string> made = MadePages();
  ASSERT_FALSE(made.empty());
  const std::vector<std::string> copies = CopiesOf(made[0]);
  ASSERT_FALSE(copies.empty());
  {
    std::ofstream grown(copies[0], std::ios::binary | std::ios::app);
    grown << std::string(4096, '\x7f');
  }
  ExpectResumedAsReference(1);
}

// A multi-page TIFF replaced, between the stop and the resume, by another
// of the same page count, the same size and the same modification time (a
// copy that keeps its time) but other pages: no kept page is taken, every
// page of the PDF shows the new content.
TEST_F(CliPagesApart, AReplacedSourceGetsEveryPageFromItsNewContent) {
  PIXDOC_REQUIRE_TOOLS("touch");
  NewRun();
  // Two volumes of four uncompressed pages, each page 2400 x 3200 pixels
  // at 300 dpi: files of one size.
  auto volume = [&](const std::string& name, const std::vector<std::string>& scans) {
    std::vector<std::string> args = {"tiffcp", "-c", "none"};
    for (const std::string& scan : scans) {
      const std::string page = run_->Path() + fs::path(scan).stem().string() + "-even.tif";
      const auto made = RunTool({"convert", kScans + scan, "-strip", "-resize", "2400x3200!",
                                 "-monochrome", "-density", "300", "-units", "PixelsPerInch",
                                 "-compress", "none", page});
      EXPECT_EQ(made.status, 0) << made.err;
      args.push_back(page);
    }
    args.push_back(run_->Path() + name);
    const auto made = RunTool(args);
    EXPECT_EQ(made.status, 0) << made.err;
  };
  volume("old.tif", {"feyn.tif", "eurotext.tif", "pageseg1.tif", "phototest.tif"});
  volume("new.tif", {"8071_093.3B.tif", "8087_054.3B.tif", "witten.tif", "pport_g4.tif"});
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(fs::file_size(run_->Path() + "old.tif"), fs::file_size(run_->Path() + "new.tif"));
  const std::string source = run_->Path() + "in/volume.tif";

  // What the new content gives, in a run never stopped.
  fs::copy_file(run_->Path() + "new.tif", source);
  const Outcome reference = Run({"-j", "1"});
  ASSERT_EQ(reference.exitCode, 0) << reference.out;
  fs::remove_all(Out());
  fs::remove_all(run_->Path() + "logs");
  fs::remove(source);

  fs::copy_file(run_->Path() + "old.tif", source);
  const Outcome stopped = Run({"-j", "2"}, {}, [&] { return PreparedPages() >= 2; });
  ASSERT_NE(stopped.exitCode, 0) << "the run ended before it was stopped";
  ASSERT_GE(PreparedPages(), 2);
  // The new file under the old name, with the old one's time.
  fs::copy_file(run_->Path() + "new.tif", run_->Path() + "in/replacement.tif");
  ASSERT_EQ(RunTool({"touch", "-r", source, run_->Path() + "in/replacement.tif"}).status, 0);
  fs::rename(run_->Path() + "in/replacement.tif", source);
  const Outcome resumed = Run({"-j", "2", "--resume"});
  EXPECT_EQ(resumed.exitCode, 0) << resumed.out;
  EXPECT_TRUE(resumed.tree == reference.tree) << "the PDF holds pages of the old file";
}

// A folder made into one PDF with its text files (ALTO, hOCR, text): its
// pages are made by both workers, each keeping its words with it, so a
// run stopped midway has pages kept, and the run that resumes it writes
// the PDF and the text files of a run of one image at a time, byte for
// byte, with the same log.
TEST_F(CliPagesApart, AFolderWithTextFilesIsMadePageByPageAndResumes) {
  NewRun();
  const std::string in = run_->Path() + "in/";
  fs::create_directories(in + "vol");
  MakeVolume("vol/a.tif", {"feyn.tif", "eurotext.tif"});
  fs::copy_file(kScans + "phototest.tif", in + "vol/b.tif");
  fs::copy_file(kScans + "pageseg1.tif", in + "vol/c.tif");
  const std::vector<std::string> options = {"--pdf-per-folder", "--two-layer", "--ocr-lang", "2",
                                            "--text-outputs", "alto,hocr,txt"};
  std::vector<std::string> one = options;
  one.insert(one.end(), {"-j", "1"});
  const Outcome reference = Run(one);
  ASSERT_EQ(reference.exitCode, 0) << reference.out;
  ASSERT_EQ(pixdoc::testing::Names(reference.tree),
            "vol.alto.xml vol.hocr vol.pdf vol.txt ");
  fs::remove_all(Out());
  fs::remove_all(run_->Path() + "logs");

  std::vector<std::string> two = options;
  two.insert(two.end(), {"-j", "2"});
  const Outcome stopped = Run(two, {}, [&] { return AllPreparedPages() >= 2; });
  ASSERT_NE(stopped.exitCode, 0) << "the run ended before it was stopped: no page was kept";
  EXPECT_EQ(stopped.tree.count("vol.pdf"), 0u);
  EXPECT_GE(AllPreparedPages(), 2);
  two.push_back("--resume");
  const Outcome resumed = Run(two);
  EXPECT_EQ(resumed.exitCode, 0) << resumed.out;
  EXPECT_TRUE(resumed.tree == reference.tree) << pixdoc::testing::Names(resumed.tree);
  for (const char* name : {"vol.pdf", "vol.alto.xml", "vol.hocr", "vol.txt"}) {
    ASSERT_EQ(resumed.tree.count(name), 1u) << name;
    EXPECT_TRUE(resumed.tree.at(name) == reference.tree.at(name)) << name << " differs";
  }
  EXPECT_EQ(resumed.qualified, reference.qualified);
  EXPECT_NE(resumed.tree.at("vol.txt").find("quick brown"), std::string::npos);
}

// Straightened pages (--deskew) are made by both workers too, each keeping
// the angle it was turned by for the log: a run stopped midway and resumed
// writes the PDF and the log (each page's angle) of a run of one image at
// a time.
TEST_F(CliPagesApart, DeskewedPagesAreMadeApartAndResume) {
  NewRun();
  // Two of the pages scanned crooked.
  for (const auto& [scan, angle] : std::vector<std::pair<std::string, std::string>>{
           {"eurotext.tif", "3"}, {"phototest.tif", "-2"}}) {
    const auto made = RunTool({"convert", kScans + scan, "-background", "white", "-rotate", angle,
                               "+repage", "-monochrome", "-compress", "Group4",
                               run_->Path() + "crooked-" + scan});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  const auto made = RunTool({"tiffcp", kScans + "feyn.tif", run_->Path() + "crooked-eurotext.tif",
                             kScans + "8071_093.3B.tif", run_->Path() + "crooked-phototest.tif",
                             kScans + "pageseg1.tif", run_->Path() + "in/volume.tif"});
  ASSERT_EQ(made.status, 0) << made.err;
  const Outcome reference = Run({"--deskew", "-j", "1"});
  ASSERT_EQ(reference.exitCode, 0) << reference.out;
  bool angles = false;
  for (const std::string& line : reference.qualified) {
    angles = angles || line.find(" 纠偏:") != std::string::npos;
  }
  EXPECT_TRUE(angles) << ::testing::PrintToString(reference.qualified);
  fs::remove_all(Out());
  fs::remove_all(run_->Path() + "logs");

  const Outcome stopped = Run({"--deskew", "-j", "2"}, {}, [&] { return PreparedPages() >= 2; });
  ASSERT_NE(stopped.exitCode, 0) << "the run ended before it was stopped: no page was kept";
  EXPECT_GE(PreparedPages(), 2);
  const Outcome resumed = Run({"--deskew", "-j", "2", "--resume"});
  EXPECT_EQ(resumed.exitCode, 0) << resumed.out;
  EXPECT_EQ(pixdoc::testing::Names(resumed.tree), "volume.pdf ");
  EXPECT_TRUE(resumed.tree == reference.tree) << "the PDFs differ in their bytes";
  EXPECT_EQ(resumed.qualified, reference.qualified);
}

// Renders of one page: poppler's and mupdf's, grey at 40 dpi, as bytes.
std::string Renders(const std::string& pdf, int page, const std::string& scratch) {
  const std::string number = std::to_string(page);
  std::string bytes;
  if (RunTool({"pdftoppm", "-gray", "-r", "40", "-f", number, "-l", number, "-singlefile", pdf,
               scratch + "poppler"})
          .status == 0) {
    bytes += ReadFile(scratch + "poppler.pgm");
  }
  if (RunTool({"mutool", "draw", "-q", "-r", "40", "-c", "gray", "-o", scratch + "mupdf.pgm",
               pdf, number})
          .status == 0) {
    bytes += "|" + ReadFile(scratch + "mupdf.pgm");
  }
  return bytes;
}

// The label a viewer shows for each page, as qpdf reads the page labels
// back: "D1" for the first page numbered in decimal from 1 ("/S", "/P" and
// "/St" of the page's range, "/St" counted on to the page), "none" for a page
// without a label.
std::vector<std::string> PageLabels(const std::string& pdf) {
  const std::string json = RunTool({"qpdf", "--json", "--json-key=pages", pdf}).out;
  std::vector<std::string> labels;
  const std::string key = "\"label\": ";
  for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
    const size_t value = at + key.size();
    if (json.compare(value, 4, "null") == 0) {
      labels.push_back("none");
      continue;
    }
    const std::string label = json.substr(value, json.find('}', value) - value);
    const auto field = [&](const std::string& name) {
      const size_t start = label.find("\"" + name + "\": ");
      if (start == std::string::npos) return std::string();
      std::string text = label.substr(start + name.size() + 4);
      text = text.substr(0, text.find_first_of(",\n"));
      if (text.size() >= 2 && text.front() == '"') text = text.substr(1, text.size() - 2);
      return text;
    };
    labels.push_back(field("/P") + field("/S").substr(1) + field("/St"));
  }
  return labels;
}

// A tree of folders, each its own PDF: the images of a folder in the run's
// order, page after page, each image starting a bookmark; the same PDFs and
// logs at -j 1 and -j 2; every page drawn as in the image's own PDF.
TEST_F(CliPagesApart, EachFolderBecomesOnePdfWithABookmarkPerImage) {
  PIXDOC_REQUIRE_TOOLS("mutool", "pdftoppm");
  NewRun();
  const std::string in = run_->Path() + "in/";
  fs::create_directories(in + "1931/reg-04");
  fs::copy_file(kScans + "feyn.tif", in + "1931/reg-04/a.tif");
  fs::copy_file(kScans + "g4-multi.tiff", in + "1931/reg-04/b.tif");
  ASSERT_EQ(RunTool({"convert", kScans + "lucasta.047.jpg", in + "1931/reg-04/c.jpg"}).status, 0);
  fs::copy_file(kScans + "phototest.tif", in + "1931/x.tif");
  fs::copy_file(kScans + "eurotext.tif", in + "top.tif");
  const std::uint64_t volumeSize = fs::file_size(in + "1931/reg-04/a.tif") +
                                   fs::file_size(in + "1931/reg-04/b.tif") +
                                   fs::file_size(in + "1931/reg-04/c.jpg");

  const Outcome one = Run({"--pdf-per-folder", "-j", "1"});
  ASSERT_EQ(one.exitCode, 0) << one.out;
  EXPECT_EQ(pixdoc::testing::Names(one.tree), "1931 1931.pdf 1931/reg-04.pdf in.pdf ");
  const auto has = [&](const std::string& line) {
    return std::find(one.qualified.begin(), one.qualified.end(), line) != one.qualified.end();
  };
  EXPECT_TRUE(has("原图像:RUN/in/1931/reg-04 图像数:3")) << ::testing::PrintToString(one.qualified);
  EXPECT_TRUE(has(" 大小:" + std::to_string(volumeSize)));
  EXPECT_TRUE(has("原图像:RUN/in 图像数:1"));
  fs::rename(Out(), run_->Path() + "out-one");
  fs::remove_all(run_->Path() + "logs");

  const Outcome two = Run({"--pdf-per-folder", "-j", "2"});
  EXPECT_EQ(two.exitCode, 0) << two.out;
  EXPECT_TRUE(two.tree == one.tree) << pixdoc::testing::Names(two.tree);
  EXPECT_EQ(two.qualified, one.qualified);
  EXPECT_EQ(two.unqualified, one.unqualified);

  const std::string volume = Out() + "1931/reg-04.pdf";
  const auto check = RunTool({"qpdf", "--check", volume});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(RunTool({"qpdf", "--show-npages", volume}).out, "5\n");
  const std::string outline = RunTool({"mutool", "show", volume, "outline"}).out;
  EXPECT_NE(outline.find("\"a.tif\"\t#page=1&"), std::string::npos) << outline;
  EXPECT_NE(outline.find("\"b.tif\"\t#page=2&"), std::string::npos) << outline;
  EXPECT_NE(outline.find("\"c.jpg\"\t#page=5&"), std::string::npos) << outline;
  EXPECT_NE(RunTool({"qpdf", "--json", "--json-key=pagelabels", volume}).out.find("\"/S\": \"/D\""),
            std::string::npos);
  // Labelled from the first page on, as the pages are counted.
  EXPECT_EQ(PageLabels(volume), (std::vector<std::string>{"D1", "D2", "D3", "D4", "D5"}));

  // The images' own PDFs, page for page.
  fs::remove_all(run_->Path() + "logs");
  const Outcome own = Run({"-j", "2"});
  ASSERT_EQ(own.exitCode, 0) << own.out;
  const std::vector<std::pair<std::string, int>> pages = {
      {"1931/reg-04/a.pdf", 1}, {"1931/reg-04/b.pdf", 1}, {"1931/reg-04/b.pdf", 2},
      {"1931/reg-04/b.pdf", 3}, {"1931/reg-04/c.pdf", 1}};
  const std::string scratch = run_->Path();
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const std::string ownRender = Renders(Out() + pages[i].first, pages[i].second, scratch);
    EXPECT_GT(ownRender.size(), 1000u);
    EXPECT_TRUE(Renders(volume, static_cast<int>(i) + 1, scratch) == ownRender);
  }
}

// A folder with an image that cannot be read gets no PDF, and an earlier
// PDF of it stays as it was; its record names the image and why; the other
// folders are converted.
TEST_F(CliPagesApart, AFolderWithAFailingImageGetsNoPdf) {
  NewRun();
  const std::string in = run_->Path() + "in/";
  fs::create_directories(in + "good");
  fs::create_directories(in + "bad");
  fs::copy_file(kScans + "feyn.tif", in + "good/a.tif");
  fs::copy_file(kScans + "eurotext.tif", in + "good/b.tif");
  fs::copy_file(kScans + "phototest.tif", in + "bad/a.tif");
  pixdoc::testing::WriteFile(in + "bad/broken.tif", "not an image at all");
  fs::create_directories(Out());
  pixdoc::testing::WriteFile(Out() + "bad.pdf", "the earlier PDF");
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const Outcome outcome = Run({"--pdf-per-folder", "-j", jobs});
    EXPECT_EQ(outcome.exitCode, 2) << outcome.out;
    EXPECT_EQ(outcome.tree.at("bad.pdf"), "the earlier PDF");
    EXPECT_EQ(outcome.tree.count("good.pdf"), 1u);
    const std::string broken = "RUN/in/bad/broken.tif 大小:19";
    bool named = false;
    for (const std::string& line : outcome.unqualified) {
      named = named || (line.ends_with(broken) && line.find("!") != std::string::npos);
    }
    EXPECT_TRUE(named) << ::testing::PrintToString(outcome.unqualified);
    EXPECT_EQ(outcome.tree.count(".pixdoc-pages"), 0u);
  }
}

// A run of folders stopped after the first folder's PDF; an image of that
// folder is then rewritten in place: the resumed run makes the folder's PDF
// again, from the new image.
TEST_F(CliPagesApart, AResumedRunRedoesAFolderWhoseImageChanged) {
  NewRun();
  const std::string in = run_->Path() + "in/";
  fs::create_directories(in + "a");
  fs::create_directories(in + "b");
  fs::copy_file(kScans + "eurotext.tif", in + "a/x.tif");
  std::vector<std::string> pages;
  for (int i = 0; i < 4; ++i) pages.insert(pages.end(), {"feyn.tif", "8071_093.3B.tif", "pageseg1.tif"});
  MakeVolume("b/volume.tif", pages);
  const Outcome stopped = Run({"--pdf-per-folder", "-j", "2"}, {},
                              [&] { return fs::exists(Out() + "a.pdf"); });
  ASSERT_NE(stopped.exitCode, 0) << "the run ended before it was stopped";
  ASSERT_EQ(stopped.tree.count("a.pdf"), 1u);
  fs::copy_file(kScans + "phototest.tif", in + "a/x.tif", fs::copy_options::overwrite_existing);
  const Outcome resumed = Run({"--pdf-per-folder", "-j", "2", "--resume"});
  EXPECT_EQ(resumed.exitCode, 0) << resumed.out;
  const std::string pdf = run_->Path() + "a.pdf";
  pixdoc::testing::WriteFile(pdf, resumed.tree.at("a.pdf"));
  EXPECT_NE(RunTool({"pdfimages", "-list", pdf}).out.find(" 640 "), std::string::npos)
      << "a.pdf still holds the old image";
}

// Names from archives copied from Windows are often in GBK: such an image
// gets its bookmark (read as GB18030; a name that is not that either shows
// its bytes escaped) and the folder its PDF, as each image gets its own PDF
// without the option. A folder whose PDF cannot be written names the folder
// and its images' sizes together.
TEST_F(CliPagesApart, AFolderWithNamesInALegacyEncodingGetsItsPdf) {
  NewRun();
  const std::string in = run_->Path() + "in/";
  fs::create_directories(in + "gbk");
  fs::create_directories(in + "bad");
  fs::copy_file(kScans + "feyn.tif", in + "gbk/a.tif");
  fs::copy_file(kScans + "phototest.tif", in + "gbk/b\xD6\xD0\xCE\xC4.tif");  // "b中文" in GBK
  fs::copy_file(kScans + "eurotext.tif", in + "gbk/c\xFF.tif");  // neither UTF-8 nor GB18030
  fs::copy_file(kScans + "feyn.tif", in + "bad/a.tif");
  fs::create_directories(Out() + "bad.pdf");  // no PDF can take this name
  const std::uint64_t badSize = fs::file_size(in + "bad/a.tif");
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const Outcome outcome = Run({"--pdf-per-folder", "-j", jobs});
    EXPECT_EQ(outcome.exitCode, 2) << outcome.out;
    ASSERT_EQ(outcome.tree.count("gbk.pdf"), 1u) << ::testing::PrintToString(outcome.unqualified);
    const std::string pdf = run_->Path() + "gbk.pdf";
    pixdoc::testing::WriteFile(pdf, outcome.tree.at("gbk.pdf"));
    EXPECT_EQ(RunTool({"qpdf", "--check", pdf}).status, 0);
    EXPECT_EQ(RunTool({"qpdf", "--show-npages", pdf}).out, "3\n");
    const std::string outline = RunTool({"mutool", "show", pdf, "outline"}).out;
    EXPECT_NE(outline.find("\"a.tif\"\t#page=1&"), std::string::npos) << outline;
    EXPECT_NE(outline.find("\"b中文.tif\"\t#page=2&"), std::string::npos) << outline;
    EXPECT_NE(outline.find("\"c\\\\xFF.tif\"\t#page=3&"), std::string::npos) << outline;
    const std::string named = "RUN/in/bad 大小:" + std::to_string(badSize);
    EXPECT_TRUE(std::any_of(outcome.unqualified.begin(), outcome.unqualified.end(),
                            [&](const std::string& line) { return line.ends_with(named); }))
        << ::testing::PrintToString(outcome.unqualified);
    fs::remove(Out() + "gbk.pdf");
  }
}

// A run of folders stopped after two folders' PDFs. In the first folder an
// image is then replaced by another of the same size, whose time is not the
// folder's latest (a copy that keeps its time); in the journal, the second
// folder's record is edited to count one image fewer. The resumed run makes
// both folders again: the first from the new image, the second with the
// count of its images.
TEST_F(CliPagesApart, AResumedRunChecksEachImageAndTheCountOfAFolder) {
  NewRun();
  const std::string in = run_->Path() + "in/";
  fs::create_directories(in + "a");
  fs::create_directories(in + "b");
  fs::create_directories(in + "c");
  // Black-and-white pages of one size whatever they show.
  const auto page = [](int blackRows) {
    std::string rows(200 * 40, '\0');
    std::fill(rows.begin(), rows.begin() + blackRows * 40, '\xFF');
    return "P4\n320 200\n" + rows;
  };
  pixdoc::testing::WriteFile(in + "a/x.pbm", page(20));
  pixdoc::testing::WriteFile(in + "a/y.pbm", page(60));
  pixdoc::testing::WriteFile(in + "b/x.pbm", page(30));
  pixdoc::testing::WriteFile(in + "b/y.pbm", page(40));
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(in + "a/x.pbm", now - std::chrono::hours(3));
  fs::last_write_time(in + "a/y.pbm", now - std::chrono::hours(1));
  std::vector<std::string> pages;
  for (int i = 0; i < 4; ++i) pages.insert(pages.end(), {"feyn.tif", "8071_093.3B.tif", "pageseg1.tif"});
  MakeVolume("c/volume.tif", pages);
  const std::vector<std::string> options = {"--pdf-per-folder", "-j", "2", "--masks",
                                            "*.pbm,*.tif"};
  const Outcome stopped = Run(options, {}, [&] {
    return fs::exists(Out() + "a.pdf") && fs::exists(Out() + "b.pdf");
  });
  ASSERT_NE(stopped.exitCode, 0) << "the run ended before it was stopped";
  ASSERT_EQ(stopped.tree.count("a.pdf"), 1u);
  ASSERT_EQ(stopped.tree.count("b.pdf"), 1u);

  pixdoc::testing::WriteFile(in + "a/x.pbm", page(180));
  fs::last_write_time(in + "a/x.pbm", now - std::chrono::hours(2));
  const std::string journal = Out() + ".pixdoc-journal";
  std::string records = ReadFile(journal);
  const std::string count = "原图像:" + in + "b 图像数:2";
  const size_t at = records.find(count);
  ASSERT_NE(at, std::string::npos) << records;
  records.replace(at + count.size() - 1, 1, "1");
  pixdoc::testing::WriteFile(journal, records);

  std::vector<std::string> resume = options;
  resume.push_back("--resume");
  const Outcome resumed = Run(resume);
  EXPECT_EQ(resumed.exitCode, 0) << resumed.out;
  EXPECT_TRUE(resumed.tree.at("a.pdf") != stopped.tree.at("a.pdf"))
      << "a.pdf still holds the old image";
  const auto logged = [&](const std::string& line) {
    return std::find(resumed.qualified.begin(), resumed.qualified.end(), line) !=
           resumed.qualified.end();
  };
  EXPECT_TRUE(logged("原图像:RUN/in/b 图像数:2")) << ::testing::PrintToString(resumed.qualified);
  EXPECT_FALSE(logged("原图像:RUN/in/b 图像数:1"));

  // The PDFs are those of a run that was never stopped.
  fs::remove_all(Out());
  fs::remove_all(run_->Path() + "logs");
  const Outcome whole = Run(options);
  ASSERT_EQ(whole.exitCode, 0) << whole.out;
  EXPECT_TRUE(resumed.tree.at("a.pdf") == whole.tree.at("a.pdf"));
  EXPECT_TRUE(resumed.tree.at("b.pdf") == whole.tree.at("b.pdf"));
}

}  // namespace
