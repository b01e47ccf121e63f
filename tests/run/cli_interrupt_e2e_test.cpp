// pixdoc-cli on a real folder of 40 pages, interrupted at chosen moments by
// SIGINT, SIGTERM and SIGKILL, and run as a user who may not read part of the
// tree. While a run goes on, every PDF under its final name is checked by
// qpdf: at no moment may a cut PDF carry a final name.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/os/child_process.h"
#include "tests/run/run_outputs.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using pixdoc::testing::FinalPdfs;
using pixdoc::testing::LogLines;
using pixdoc::testing::PdfChecks;
using pixdoc::testing::PrivateRunOptions;
using pixdoc::testing::ReadFile;
using pixdoc::testing::RunTool;
using pixdoc::testing::ScratchFolder;
using pixdoc::testing::TemporaryFolders;

const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";
constexpr int kPagesPerKind = 20;

// When the signal is sent: delayMs after `afterPdfs` PDFs have their final
// names, or, with afterPdfs 0, after the run printed its output folder (its
// handlers are in place and the search begins). Moments counted in PDFs stay
// inside the run however fast or loaded the machine is.
struct Interruption {
  const char* name;
  size_t afterPdfs;
  int delayMs;
  int signal;
  bool wholeGroup;  // to the process group, as Ctrl-C in a terminal sends it
};

struct Watched {
  int exitCode = -1;
  int termSignal = 0;
  std::string out;
  std::vector<std::string> failedChecks;  // PDFs qpdf refused while or after the run went
};

class CliInterruptions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tools_ = pixdoc::testing::MissingTools({"convert", "qpdf"}).empty();
    if (!tools_ || !fs::exists(kCli)) return;
    fixture_ = new ScratchFolder;
    const std::string in = fixture_->MakeFolder("in");
    // One page of each kind, copied: a one-bit Group 4 page goes to the JBIG2
    // encoder (a child process the run waits for), a JPEG page does not.
    const std::string tiff = fixture_->File("page.tif");
    const std::string jpeg = fixture_->File("page.jpg");
    RunTool({"convert", "-size", "2480x3508", "xc:white", "-fill", "black", "-draw",
             "rectangle 50,60 900,500", "-draw", "circle 1200,1800 1200,2400", "-monochrome",
             "-density", "300", "-compress", "Group4", tiff});
    RunTool({"convert", "-size", "1200x900", "gradient:red-blue", "-quality", "92", jpeg});
    for (int i = 0; i < kPagesPerKind; ++i) {
      fs::copy_file(tiff, in + "scan" + std::to_string(i) + ".tif");
      fs::copy_file(jpeg, in + "photo" + std::to_string(i) + ".jpg");
    }
    // Notes the masks leave out, so the search lasts long enough to be
    // interrupted in.
    for (int folder = 0; folder < 30; ++folder) {
      for (int note = 0; note < 100; ++note) {
        fixture_->Write("in/notes/" + std::to_string(folder) + "/" + std::to_string(note) + ".txt");
      }
    }
  }
  static void TearDownTestSuite() {
    delete fixture_;
    fixture_ = nullptr;
  }

  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pixdoc-cli is not built";
    if (!tools_) GTEST_SKIP() << "ImageMagick convert or qpdf is missing";
    ASSERT_TRUE(fs::exists(fixture_->File("page.tif"))) << "the fixture pages were not made";
  }

  // A fresh scratch folder for one run, with its own copy of the program (so
  // the temporary folder beside it is the run's own to inspect), deployment
  // root, home and state folder.
  void NewRunFolder() {
    run_.emplace();
    fs::permissions(run_->Path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    fs::create_directories(run_->Path() + "bin");
    program_ = run_->Path() + "bin/pixdoc-cli";
    fs::copy_file(kCli, program_);
    out_ = run_->Path() + "out/";
    logs_ = run_->Path() + "logs/";
  }

  // qpdf --check on every new or changed final PDF while a run goes.
  void CheckNewPdfs(PdfChecks& checks, Watched& watched) {
    for (const std::string& pdf : checks.CheckNew()) watched.failedChecks.push_back(pdf);
  }

  // Runs pixdoc-cli over the fixture, sends the interruption when its moment
  // comes, and checks the PDFs all the while.
  Watched RunInterrupted(const Interruption& interruption) {
    PdfChecks checks(out_);
    Watched watched;
    std::vector<std::string> args = {"convert", fixture_->Path() + "in", out_, "--log-dir", logs_};
    std::string program = program_;
    if (interruption.wholeGroup) {
      // setsid makes the program (same process, no fork) a group leader.
      args.insert(args.begin(), program_);
      program = "setsid";
    }
    pixdoc::os::ChildProcess child;
    std::string error;
    if (!child.Start(program, args, PrivateRunOptions(*run_), error)) {
      ADD_FAILURE() << error;
      return watched;
    }
    const pid_t pid = child.Pid();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::optional<Clock::time_point> triggered;
    bool sent = false;
    while (!child.WaitFor(10)) {
      CheckNewPdfs(checks, watched);
      const auto now = Clock::now();
      if (!triggered) {
        const bool ready = interruption.afterPdfs > 0
                               ? FinalPdfs(out_).size() >= interruption.afterPdfs
                               : ReadFile(run_->File("stdout.txt")).find("输出目录:") !=
                                     std::string::npos;
        if (ready) triggered = now;
      }
      if (triggered && !sent && now - *triggered >= std::chrono::milliseconds(interruption.delayMs)) {
        ::kill(interruption.wholeGroup ? -pid : pid, interruption.signal);
        sent = true;
      }
      if (now - start > std::chrono::minutes(3)) {
        ADD_FAILURE() << "the run did not end";
        child.Kill();
        break;
      }
    }
    CheckNewPdfs(checks, watched);
    EXPECT_TRUE(sent) << "the run ended before its interruption";
    watched.exitCode = child.ExitCode();
    watched.termSignal = child.TermSignal();
    watched.out = ReadFile(run_->File("stdout.txt"));
    return watched;
  }

  static inline bool tools_ = false;
  static inline ScratchFolder* fixture_ = nullptr;
  std::optional<ScratchFolder> run_;
  std::string program_;
  std::string out_;
  std::string logs_;
};

TEST_F(CliInterruptions, SigintAndSigtermEndTheRunWithLogsAndNoCutPdf) {
  const Interruption cases[] = {
      {"SIGINT after the first PDF", 1, 0, SIGINT, false},
      {"SIGINT during the search", 0, 0, SIGINT, false},
      {"SIGINT 30 ms into the run", 0, 30, SIGINT, false},
      {"SIGINT after 5 PDFs", 5, 0, SIGINT, false},
      {"SIGINT 40 ms after 12 PDFs", 12, 40, SIGINT, false},
      {"Ctrl-C to the process group, encoder included", 3, 10, SIGINT, true},
      {"Ctrl-C to the process group 25 ms after 8 PDFs", 8, 25, SIGINT, true},
      {"SIGTERM after the first PDF", 1, 0, SIGTERM, false},
      {"SIGTERM 25 ms after 8 PDFs", 8, 25, SIGTERM, false},
  };
  const std::regex summary(R"(TS 处理中断!已处理(\d+)个图像(,.*)?)");
  for (const Interruption& c : cases) {
    SCOPED_TRACE(c.name);
    NewRunFolder();
    const Watched watched = RunInterrupted(c);
    EXPECT_EQ(watched.exitCode, 128 + c.signal) << watched.out << ReadFile(run_->File("stderr.txt"));
    EXPECT_TRUE(watched.failedChecks.empty()) << watched.failedChecks.front();

    // Both logs are saved; the summary says the run was interrupted and how
    // many images were done, and each of those has its verdict in the logs.
    ASSERT_TRUE(fs::exists(logs_ + "处理日志_不合格.txt"));
    const std::vector<std::string> qualified = LogLines(logs_ + "处理日志_合格.txt");
    const std::vector<std::string> unqualified = LogLines(logs_ + "处理日志_不合格.txt");
    ASSERT_FALSE(qualified.empty());
    std::smatch match;
    ASSERT_TRUE(std::regex_match(qualified.back(), match, summary)) << qualified.back();
    const int done = std::stoi(match[1]);
    EXPECT_LT(done, 2 * kPagesPerKind);
    std::set<std::string> logged;
    for (const auto* log : {&qualified, &unqualified}) {
      for (const std::string& line : *log) {
        if (line.starts_with("转换后:" + out_)) logged.insert(line.substr(("转换后:" + out_).size()));
      }
    }
    EXPECT_EQ(static_cast<int>(logged.size()), done);
    // A PDF under its final name belongs to an image the logs count as done:
    // the image in hand when the run stopped left nothing under its name.
    EXPECT_EQ(FinalPdfs(out_), logged);
    EXPECT_NE(watched.out.find("\n处理中断!已处理" + std::to_string(done) + "个图像"),
              std::string::npos) << watched.out;
    // A search cut short counts no images ("共" + n + "个图像" is missing).
    int found = 0;
    for (const std::string& line : qualified) {
      if (std::regex_match(line, match, std::regex(R"(共(\d+)个图像)"))) found = std::stoi(match[1]);
    }
    EXPECT_TRUE(found == 0 || found == 2 * kPagesPerKind) << found;
    EXPECT_NE(watched.out.find(" 未处理:" + std::to_string(found - done) + "\n"),
              std::string::npos) << watched.out;
    EXPECT_EQ(TemporaryFolders(run_->Path()), std::vector<std::string>{});
  }
}

TEST_F(CliInterruptions, SigkillLeavesNoCutPdfUnderAFinalName) {
  const Interruption cases[] = {
      {"SIGKILL after the first PDF", 1, 0, SIGKILL, false},
      {"SIGKILL 20 ms after 4 PDFs", 4, 20, SIGKILL, false},
      {"SIGKILL 50 ms after 10 PDFs", 10, 50, SIGKILL, false},
  };
  for (const Interruption& c : cases) {
    SCOPED_TRACE(c.name);
    NewRunFolder();
    const Watched watched = RunInterrupted(c);
    EXPECT_EQ(watched.termSignal, SIGKILL);
    // Hidden documents being written may stay behind (the next run's
    // clean-up is another matter); a final name holds a whole PDF or nothing.
    EXPECT_TRUE(watched.failedChecks.empty()) << watched.failedChecks.front();
    EXPECT_FALSE(FinalPdfs(out_).empty());
  }
}

// A folder that cannot be read is an error of the run, named in the
// unqualified log with the system's reason; the rest is converted.
TEST_F(CliInterruptions, UnreadableFoldersAreErrorsOfTheRun) {
  if (const std::string why = pixdoc::testing::WhyPermissionsCannotBite(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const bool asRoot = ::geteuid() == 0;
  if (asRoot && RunTool({"setpriv", "--version"}).status != 0) {
    GTEST_SKIP() << "running as root and setpriv is missing to run as nobody";
  }
  const std::string denied = std::generic_category().message(EACCES);
  struct Case {
    const char* name;
    std::string input;   // below the run folder
    std::string locked;  // below the run folder, mode 000
    std::set<std::string> pdfs;
  };
  const Case cases[] = {
      {"a sub-folder", "in/", "in/locked/", {"a.pdf"}},
      {"the input folder", "in/locked/", "in/locked/", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewRunFolder();
    run_->MakeFolder("in/locked");
    fs::copy_file(fixture_->File("page.jpg"), run_->Path() + "in/a.jpg");
    fs::copy_file(fixture_->File("page.jpg"), run_->Path() + "in/locked/b.jpg");
    pixdoc::testing::GiveToUnprivileged(run_->Path());
    fs::permissions(run_->Path() + c.locked, fs::perms::none);

    std::vector<std::string> args = {program_, "convert", run_->Path() + c.input, out_,
                                     "--log-dir", logs_};
    std::string program = program_;
    if (asRoot) {
      args.insert(args.begin(), {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
      program = "setpriv";
    } else {
      args.erase(args.begin());
    }
    pixdoc::os::ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(program, args, PrivateRunOptions(*run_), error)) << error;
    child.WaitFor(-1);
    const std::string out = ReadFile(run_->File("stdout.txt"));
    fs::permissions(run_->Path() + c.locked, fs::perms::owner_all);

    EXPECT_EQ(child.ExitCode(), 2) << out << ReadFile(run_->File("stderr.txt"));
    const std::vector<std::string> unqualified = LogLines(logs_ + "处理日志_不合格.txt");
    EXPECT_EQ(unqualified, (std::vector<std::string>{
                               "TS 目录读取失败!" + run_->Path() + c.locked + " " + denied,
                               "----------"}));
    const std::vector<std::string> qualified = LogLines(logs_ + "处理日志_合格.txt");
    ASSERT_FALSE(qualified.empty());
    EXPECT_EQ(qualified.back(), "TS 处理完毕!其中有1个错误");
    EXPECT_NE(out.find(" 错误:1\n"), std::string::npos) << out;
    EXPECT_EQ(FinalPdfs(out_), c.pdfs);
    EXPECT_EQ(TemporaryFolders(run_->Path()), std::vector<std::string>{});
  }
}

}  // namespace
