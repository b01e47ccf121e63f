// pixdoc-cli with several conversions at once (-j), stopped (SIGKILL of the
// whole process group, SIGINT) and resumed (--resume), on a real tree with
// failing, unqualified, multi-frame and PDF-sharing images. Every run is
// compared with one clean run of one image at a time: the same PDFs byte for
// byte (deterministic mode), the same logs apart from time stamps, the same
// exit status and summary. While a run goes on, qpdf checks every PDF under
// a final name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/child_process.h"
#include "tests/run/run_outputs.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using pixdoc::testing::ReadFile;
using pixdoc::testing::RunTool;
using pixdoc::testing::FinalPdfs;
using pixdoc::testing::LogLines;
using pixdoc::testing::MakeMixedTree;
using pixdoc::testing::Names;
using pixdoc::testing::PdfChecks;
using pixdoc::testing::PrivateRunOptions;
using pixdoc::testing::Relative;
using pixdoc::testing::ScratchFolder;
using pixdoc::testing::SummaryLines;
using pixdoc::testing::TemporaryFolders;
using pixdoc::testing::Tree;

const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";

struct Outcome {
  int exitCode = -1;
  int termSignal = 0;
  std::string out;
  std::string err;
  std::map<std::string, std::string> pdfs;  // the output tree
  std::vector<std::string> qualified;
  std::vector<std::string> unqualified;
  std::vector<std::string> cutPdfs;  // PDFs qpdf refused at some moment
};

// What to do to a run while it goes: the signal, sent to the whole process
// group `delayMs` after `afterPdfs` more PDFs than the run found have their
// final names.
struct Stop {
  int signal = 0;
  size_t afterPdfs = 0;
  int delayMs = 0;
};

class CliParallel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!pixdoc::testing::MissingTools({"convert", "qpdf", "setsid"}).empty() ||
        !fs::exists(kCli)) {
      return;
    }
    fixture_ = new ScratchFolder;
    MakeMixedTree(*fixture_, 8);
    reference_ = new Outcome;
  }
  static void TearDownTestSuite() {
    delete reference_;
    reference_ = nullptr;
    delete fixture_;
    fixture_ = nullptr;
  }

  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pixdoc-cli is not built";
    PIXDOC_REQUIRE_TOOLS("convert", "qpdf", "setsid");
    ASSERT_NE(fixture_, nullptr);
    if (reference_->exitCode < 0) {
      NewRunFolder();
      *reference_ = RunCli({"-j", "1"});
      ASSERT_EQ(reference_->exitCode, 2) << reference_->out << reference_->err;
    }
    NewRunFolder();
  }

  // A fresh folder for the runs of one test, with its own copy of the
  // program (so its temporary folder lies inside) and of the images.
  void NewRunFolder() {
    run_.emplace();
    fs::create_directories(run_->Path() + "bin");
    program_ = run_->Path() + "bin/pixdoc-cli";
    fs::copy_file(kCli, program_);
    fs::copy(fixture_->Path() + "in", run_->Path() + "in", fs::copy_options::recursive);
    out_ = run_->Path() + "out/";
    logs_ = run_->Path() + "logs/";
    checks_.emplace(out_);
  }

  // qpdf --check on every new or changed final PDF while a run goes.
  void CheckPdfs(Outcome& outcome) {
    for (const std::string& pdf : checks_->CheckNew()) outcome.cutPdfs.push_back(pdf);
  }

  // One pixdoc-cli run (a group leader through setsid, as a terminal's
  // job is) with `extra` options, stopped as `stop` says.
  Outcome RunCli(const std::vector<std::string>& extra, const Stop& stop = {}) {
    std::vector<std::string> args = {program_, "convert", run_->Path() + "in", out_, "--log-dir",
                                     logs_};
    args.insert(args.end(), extra.begin(), extra.end());
    Outcome outcome;
    pixdoc::os::ChildProcess child;
    std::string error;
    if (!child.Start("setsid", args, PrivateRunOptions(*run_), error)) {
      ADD_FAILURE() << error;
      return outcome;
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::optional<Clock::time_point> due;
    bool sent = false;
    // Counted from the PDFs an earlier, stopped run left.
    const size_t pdfsBefore = FinalPdfs(out_).size();
    while (!child.WaitFor(20)) {
      if (stop.signal != 0) {
        if (!due && FinalPdfs(out_).size() >= pdfsBefore + stop.afterPdfs) {
          due = Clock::now() + std::chrono::milliseconds(stop.delayMs);
        }
        // The group exists only once setsid has run in the child, which a
        // loaded machine may not have let it do yet: a signal that found
        // no group is sent again at the next look.
        if (due && !sent && Clock::now() >= *due) sent = ::kill(-child.Pid(), stop.signal) == 0;
        CheckPdfs(outcome);
      }
      if (Clock::now() - start > std::chrono::minutes(5)) {
        ADD_FAILURE() << "the run did not end";
        ::kill(-child.Pid(), SIGKILL);
        child.WaitFor(-1);
        break;
      }
    }
    if (stop.signal == SIGKILL) {
      // Workers and encoders of the group may outlive the leader a moment.
      for (int i = 0; i < 100 && ::kill(-child.Pid(), 0) == 0; ++i) ::usleep(20000);
    }
    CheckPdfs(outcome);
    outcome.exitCode = child.ExitCode();
    outcome.termSignal = child.TermSignal();
    outcome.out = Relative(ReadFile(run_->File("stdout.txt")), run_->Path());
    outcome.err = Relative(ReadFile(run_->File("stderr.txt")), run_->Path());
    outcome.pdfs = Tree(out_);
    outcome.qualified = LogLines(logs_ + "处理日志_合格.txt");
    outcome.unqualified = LogLines(logs_ + "处理日志_不合格.txt");
    for (auto* log : {&outcome.qualified, &outcome.unqualified}) {
      for (std::string& line : *log) line = Relative(line, run_->Path());
    }
    return outcome;
  }

  // A run that went to its end equals the reference run of one image at a
  // time: PDFs, logs, exit status and summary; nothing else is left.
  void ExpectReferenceResult(const Outcome& outcome) {
    EXPECT_EQ(outcome.exitCode, reference_->exitCode) << outcome.out << outcome.err;
    EXPECT_EQ(Names(outcome.pdfs), Names(reference_->pdfs));
    EXPECT_TRUE(outcome.pdfs == reference_->pdfs) << "the PDFs differ in their bytes";
    EXPECT_EQ(outcome.qualified, reference_->qualified);
    EXPECT_EQ(outcome.unqualified, reference_->unqualified);
    EXPECT_EQ(SummaryLines(outcome.out), SummaryLines(reference_->out));
    EXPECT_TRUE(outcome.cutPdfs.empty()) << outcome.cutPdfs.front();
    EXPECT_EQ(TemporaryFolders(run_->Path()), std::vector<std::string>{});
  }

  static inline ScratchFolder* fixture_ = nullptr;
  static inline Outcome* reference_ = nullptr;
  std::optional<ScratchFolder> run_;
  std::string program_;
  std::string out_;
  std::string logs_;
  std::optional<PdfChecks> checks_;
};

TEST_F(CliParallel, ReferenceRunHasEveryKindOfImage) {
  const std::vector<std::string>& q = reference_->qualified;
  const std::vector<std::string>& u = reference_->unqualified;
  auto has = [](const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has(q, "共21个图像"));
  EXPECT_TRUE(has(u, "broken.jpg 大小:19"));
  EXPECT_TRUE(has(u, "tiny.pdf"));
  EXPECT_TRUE(has(q, "same.pdf"));
  EXPECT_TRUE(std::regex_match(q.back(), std::regex("TS 处理完毕!其中有1个错误,其中有\\d+个不合格")))
      << q.back();
  ASSERT_EQ(reference_->pdfs.count("multi.pdf"), 1u);
  pixdoc::testing::WriteFile(run_->File("multi.pdf"), reference_->pdfs.at("multi.pdf"));
  EXPECT_EQ(RunTool({"qpdf", "--show-npages", run_->File("multi.pdf")}).out, "3\n");
}

TEST_F(CliParallel, ThreeAtOnceGiveTheResultOfOneAtATime) {
  const Outcome parallel = RunCli({"-j", "3"});
  ExpectReferenceResult(parallel);
  EXPECT_EQ(Tree(out_).count(".pixdoc-journal"), 0u);
}

// PDFs still to come when a kill is due, at least: more than the workers
// finish in the kill's delay.
constexpr size_t kWorkLeftAtAKill = 6;

TEST_F(CliParallel, KilledAtRandomMomentsAndResumedEndsAsACleanRun) {
  std::mt19937 random(20240501);
  std::uniform_int_distribution<size_t> afterPdfs(0, 4);
  std::uniform_int_distribution<int> delayMs(0, 60);
  int kills = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    SCOPED_TRACE("kill " + std::to_string(attempt));
    // The moment must come while the run still has work: a kill due after
    // its last PDFs would find a resumed run already over. With little left
    // (a loaded machine lets the first run go far before its kill is seen)
    // the run is killed as soon as it starts.
    const size_t done = FinalPdfs(out_).size();
    const size_t left = reference_->pdfs.size() > done ? reference_->pdfs.size() - done : 0;
    if (left == 0) break;
    const bool room = left > kWorkLeftAtAKill;
    const size_t after = afterPdfs(random);
    const int delay = delayMs(random);
    const Stop stop{SIGKILL, room ? std::min(after, left - kWorkLeftAtAKill) : 0,
                    room ? delay : 0};
    std::vector<std::string> options = {"-j", "3"};
    if (attempt > 0) options.push_back("--resume");
    const Outcome killed = RunCli(options, stop);
    EXPECT_TRUE(killed.cutPdfs.empty()) << killed.cutPdfs.front();
    if (killed.termSignal != SIGKILL) {
      // The run ended before its moment came: it is complete.
      EXPECT_GE(kills, 2);
      ExpectReferenceResult(killed);
      return;
    }
    ++kills;
  }
  EXPECT_GE(kills, 2);
  ExpectReferenceResult(RunCli({"-j", "3", "--resume"}));
  // Only the PDFs are left: no journal, no lock, no hidden document.
  for (const auto& [name, bytes] : Tree(out_)) {
    EXPECT_EQ(fs::path(name).filename().string().rfind('.', 0), std::string::npos) << name;
  }
}

TEST_F(CliParallel, CtrlCKeepsTheJournalAndSaysHowToResume) {
  const Outcome stopped = RunCli({"-j", "2"}, {SIGINT, 3, 0});
  ASSERT_EQ(stopped.exitCode, 130) << stopped.out << stopped.err;
  EXPECT_NE(stopped.out.find("pixdoc-cli --resume convert "), std::string::npos) << stopped.out;
  EXPECT_TRUE(fs::exists(out_ + ".pixdoc-journal"));
  EXPECT_EQ(TemporaryFolders(run_->Path()), std::vector<std::string>{});

  // Without --resume the journal refuses the run and nothing changes.
  const Outcome refused = RunCli({"-j", "2"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("add --resume"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.pdfs, stopped.pdfs);
  EXPECT_EQ(refused.qualified, stopped.qualified);

  const Outcome resumed = RunCli({"-j", "2", "--resume"});
  ExpectReferenceResult(resumed);
  EXPECT_NE(resumed.out.find(" images were finished by the interrupted run"), std::string::npos);
}

TEST_F(CliParallel, ResumeRefusesChangedSettingsAndRedoesChangedSources) {
  const Outcome stopped = RunCli({"-j", "2"}, {SIGINT, 4, 0});
  ASSERT_EQ(stopped.exitCode, 130) << stopped.out << stopped.err;

  const Outcome refused = RunCli({"-j", "2", "--resume", "--jpeg-quality", "50"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("设置:JpegQuality 80→50"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.pdfs, stopped.pdfs);

  // A finished image whose source was touched since is converted again.
  std::string touched;
  for (const std::string& pdf : FinalPdfs(out_)) {
    const std::string name = fs::path(pdf).stem().string();
    if (!fs::path(pdf).has_parent_path() && name.starts_with("scan")) {
      touched = run_->Path() + "in/" + name + ".tif";
    }
  }
  ASSERT_FALSE(touched.empty()) << Names(stopped.pdfs);
  fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::seconds(5));

  const Outcome resumed = RunCli({"-j", "2", "--resume"});
  ExpectReferenceResult(resumed);
  EXPECT_NE(resumed.out.find("converted again, the image changed since it was converted: " +
                             Relative(touched, run_->Path())),
            std::string::npos)
      << resumed.out;
}

// The fields of a journal line (TAB between them).
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

std::string Joined(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : "\t") + field;
  return line;
}

// A journal edited by hand: one converted image's outcome flipped together
// with its verdict line, another made a failure whose log says the run was
// done. Neither record proves anything: both images are converted again and
// named, and the logs hold nothing the journal made up.
TEST_F(CliParallel, AResumeConvertsAgainWhatItsRecordDoesNotProve) {
  const Outcome stopped = RunCli({"-j", "2"}, {SIGINT, 4, 0});
  ASSERT_EQ(stopped.exitCode, 130) << stopped.out << stopped.err;
  const std::string journal = out_ + ".pixdoc-journal";
  std::istringstream in(ReadFile(journal));
  std::string text, flipped, forged;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields = Fields(line);
    // R, index, outcome, source, size, time, PDF, PDF size, digest, line count, lines...
    if (fields.size() == 18 && fields[0] == "R" && fields[2] != "failed") {
      if (flipped.empty()) {
        const bool qualified = fields[2] == "qualified";
        fields[2] = qualified ? "unqualified" : "qualified";
        fields[16] = qualified ? "处理结果:不合格" : "处理结果:合格";
        flipped = fields[3];
        line = Joined(fields);
      } else if (forged.empty()) {
        forged = fields[3];
        const std::string header = fields[10];
        fields[2] = "failed";
        fields.resize(10);
        fields[9] = "3";
        fields.insert(fields.end(), {header, "处理完毕!", "----------"});
        line = Joined(fields);
      }
    }
    text += line + "\n";
  }
  ASSERT_FALSE(flipped.empty() || forged.empty()) << text;
  pixdoc::testing::WriteFile(journal, text);

  const Outcome resumed = RunCli({"-j", "2", "--resume"});
  ExpectReferenceResult(resumed);
  for (const auto& [name, bytes] : reference_->pdfs) {
    const auto it = resumed.pdfs.find(name);
    EXPECT_TRUE(it != resumed.pdfs.end() && it->second == bytes) << name;
  }
  for (const std::string& line : resumed.qualified) EXPECT_NE(line, "处理完毕!");
  for (const std::string& line : resumed.unqualified) EXPECT_NE(line, "处理完毕!");
  EXPECT_NE(resumed.out.find("does not hold together: " + Relative(flipped, run_->Path())),
            std::string::npos)
      << resumed.out;
  EXPECT_NE(resumed.out.find("converted again, its earlier conversion failed: " +
                             Relative(forged, run_->Path())),
            std::string::npos)
      << resumed.out;
}

// The conversion workers of process `parent`.
std::vector<pid_t> WorkersOf(pid_t parent) {
  std::vector<pid_t> workers;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(it->path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (ppid == parent && ReadFile(it->path() / "cmdline").find("--pixdoc-worker") != std::string::npos) {
      workers.push_back(std::stoi(pid));
    }
  }
  return workers;
}

// A worker killed in the middle of an image fails that image alone: the
// run goes on with a new worker and ends with the other image converted.
TEST_F(CliParallel, AWorkerKilledMidImageFailsThatImageOnly) {
  const std::string in = run_->MakeFolder("big");
  for (const char* name : {"a.jpg", "b.jpg"}) {
    ASSERT_EQ(RunTool({"convert", "-size", "2400x3000", "xc:gray", "+noise", "Random", "-quality",
                       "95", in + name})
                  .status,
              0);
  }
  pixdoc::os::ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(program_, {"convert", in, out_, "--log-dir", logs_, "-j", "2"},
                          PrivateRunOptions(*run_), error))
      << error;
  // Both images are in hand once both workers run: JPEG 2000 pages of this
  // size take seconds each.
  std::vector<pid_t> workers;
  while (workers.size() < 2 && !child.WaitFor(20)) workers = WorkersOf(child.Pid());
  ASSERT_EQ(workers.size(), 2u) << ReadFile(run_->File("stderr.txt"));
  // Each worker's JPEG 2000 codec is given its share of the cores, the
  // worker's last argument: -j 2 gives the run two cores (or the one there
  // is), one for each worker, whatever the machine has.
  const std::string share = "1";
  for (const pid_t worker : workers) {
    std::string arguments = ReadFile("/proc/" + std::to_string(worker) + "/cmdline");
    if (!arguments.empty() && arguments.back() == '\0') arguments.pop_back();
    EXPECT_EQ(arguments.substr(arguments.rfind('\0') + 1), share);
  }
  ::usleep(300000);
  ::kill(workers.front(), SIGKILL);
  child.WaitFor(-1);

  EXPECT_EQ(child.ExitCode(), 2) << ReadFile(run_->File("stdout.txt"));
  const std::vector<std::string> qualified = LogLines(logs_ + "处理日志_合格.txt");
  const std::vector<std::string> unqualified = LogLines(logs_ + "处理日志_不合格.txt");
  const std::regex died(R"(转换进程意外结束!信号9 .*/big/[ab]\.jpg 大小:\d+)");
  EXPECT_EQ(std::count_if(unqualified.begin(), unqualified.end(),
                          [&](const std::string& line) { return std::regex_match(line, died); }),
            1)
      << ReadFile(logs_ + "处理日志_不合格.txt");
  ASSERT_FALSE(qualified.empty());
  EXPECT_EQ(qualified.back(), "TS 处理完毕!其中有1个错误");
  // One PDF, no hidden document of the killed conversion, no journal.
  std::vector<std::string> names;
  for (const auto& [name, bytes] : Tree(out_)) names.push_back(name);
  EXPECT_EQ(names.size(), 1u) << Names(Tree(out_));
  EXPECT_EQ(TemporaryFolders(run_->Path()), std::vector<std::string>{});
}

// Whether process `pid` is gone (or only waits to be reaped).
bool Gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// Workers die with their run however it ends, also a worker that was
// stopped (SIGSTOP): SIGTERM ends the run without waiting for the stopped
// worker's time limit, and after a SIGKILL of the run no worker goes on
// to put a PDF in place.
TEST_F(CliParallel, WorkersEndWithTheRunEvenWhenStopped) {
  const std::string in = run_->MakeFolder("big");
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    ASSERT_EQ(RunTool({"convert", "-size", "2400x3000", "xc:gray", "+noise", "Random", "-quality",
                       "95", in + name})
                  .status,
              0);
  }
  struct Case {
    const char* name;
    int signal;
  };
  for (const Case& c : {Case{"SIGTERM", SIGTERM}, Case{"SIGKILL", SIGKILL}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_);
    pixdoc::os::ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(program_, {"convert", in, out_, "--log-dir", logs_, "-j", "2"},
                            PrivateRunOptions(*run_), error))
        << error;
    std::vector<pid_t> workers;
    while (workers.size() < 2 && !child.WaitFor(20)) workers = WorkersOf(child.Pid());
    ASSERT_EQ(workers.size(), 2u) << ReadFile(run_->File("stderr.txt"));
    ::usleep(300000);
    ASSERT_EQ(::kill(workers.front(), SIGSTOP), 0);
    ::kill(child.Pid(), c.signal);
    // A guard against a run that waits for its stopped worker's time limit
    // (ten minutes and more), not a measure of speed.
    if (!child.WaitFor(120000)) {
      ADD_FAILURE() << "the run waits for its stopped worker";
      for (const pid_t worker : workers) ::kill(worker, SIGKILL);
      child.Kill();
      continue;
    }
    if (c.signal == SIGTERM) {
      EXPECT_EQ(child.ExitCode(), 143) << ReadFile(run_->File("stdout.txt"));
      EXPECT_EQ(TemporaryFolders(run_->Path()), std::vector<std::string>{});
    }
    for (int i = 0; i < 500 && !(Gone(workers[0]) && Gone(workers[1])); ++i) ::usleep(20000);
    const std::map<std::string, std::string> left = Tree(out_);
    for (const pid_t worker : workers) {
      EXPECT_TRUE(Gone(worker)) << "worker " << worker << " outlived its run";
      ::kill(worker, SIGCONT);
    }
    // Nothing is put in place after the run has ended.
    ::usleep(500000);
    EXPECT_EQ(Names(Tree(out_)), Names(left));
    for (const pid_t worker : workers) ::kill(worker, SIGKILL);
  }
}

}  // namespace
