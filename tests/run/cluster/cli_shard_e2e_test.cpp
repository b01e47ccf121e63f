// A run split into shards without a scheduler: pixdoc-cli plan, every shard
// with convert --plan, then merge, on a real tree with failing, unqualified,
// multi-frame and PDF-sharing images. The result is compared with one
// ordinary convert of the same tree: the same PDFs byte for byte
// (deterministic mode), the same two logs apart from time stamps, the same
// exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/os/child_process.h"
#include "tests/run/run_outputs.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using pixdoc::testing::ReadFile;
using pixdoc::testing::RunTool;
using pixdoc::testing::FinalPdfs;
using pixdoc::testing::LogLines;
using pixdoc::testing::MakeMixedTree;
using pixdoc::testing::PrivateRunOptions;
using pixdoc::testing::Relative;
using pixdoc::testing::ScratchFolder;
using pixdoc::testing::Tree;

// A log's lines with `folder` made relative.
std::vector<std::string> RelativeLines(std::vector<std::string> lines, const std::string& folder) {
  for (std::string& line : lines) line = Relative(line, folder);
  return lines;
}

const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";

struct Result {
  int exitCode = -1;
  int termSignal = 0;
  std::string out;
  std::string err;
};

struct RunOutcome {
  int exitCode = -1;
  std::map<std::string, std::string> pdfs;
  std::vector<std::string> qualified;
  std::vector<std::string> unqualified;
};

class CliShards : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!pixdoc::testing::MissingTools({"convert", "qpdf", "setsid"}).empty() ||
        !fs::exists(kCli)) {
      return;
    }
    fixture_ = new ScratchFolder;
    MakeMixedTree(*fixture_, 4);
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
    if (reference_ == nullptr) {
      NewRunFolder();
      Result single = Cli({"convert", in_, out_, "--log-dir", logs_, "-j", "1", "-q"});
      reference_ = new RunOutcome(Collect(single.exitCode));
      ASSERT_EQ(reference_->exitCode, 2) << single.out << single.err;
    }
    NewRunFolder();
  }

  // A fresh folder with its own copy of the images.
  void NewRunFolder() {
    run_.emplace();
    fs::copy(fixture_->Path() + "in", run_->Path() + "in", fs::copy_options::recursive);
    in_ = run_->Path() + "in";
    out_ = run_->Path() + "out/";
    logs_ = run_->Path() + "logs/";
    plan_ = run_->Path() + "plan/";
  }

  // pixdoc-cli with `args` as a group leader; killed with SIGKILL (the
  // whole group) once `killAfterPdfs` more PDFs exist, when that is given.
  Result Cli(const std::vector<std::string>& args, std::optional<size_t> killAfterPdfs = {}) {
    if (!killAfterPdfs) return Cli(args, std::function<bool()>());
    const size_t before = FinalPdfs(out_).size();
    return Cli(args, [&] { return FinalPdfs(out_).size() >= before + *killAfterPdfs; });
  }

  // pixdoc-cli with `args` as a group leader; killed with SIGKILL (the
  // whole group) once `killWhen`, when given, says yes.
  Result Cli(const std::vector<std::string>& args, std::function<bool()> killWhen) {
    std::vector<std::string> argv = {kCli};
    argv.insert(argv.end(), args.begin(), args.end());
    Result result;
    pixdoc::os::ChildProcess child;
    std::string error;
    if (!child.Start("setsid", argv, PrivateRunOptions(*run_), error)) {
      ADD_FAILURE() << error;
      return result;
    }
    const auto start = std::chrono::steady_clock::now();
    while (!child.WaitFor(10)) {
      // The group exists only once setsid has run in the child: a kill
      // that found none is sent again at the next look.
      if (killWhen && killWhen() && ::kill(-child.Pid(), SIGKILL) == 0) killWhen = nullptr;
      if (std::chrono::steady_clock::now() - start > std::chrono::minutes(5)) {
        ADD_FAILURE() << "pixdoc-cli did not end";
        ::kill(-child.Pid(), SIGKILL);
      }
    }
    // Workers and encoders of the group may outlive the leader a moment.
    for (int i = 0; i < 100 && ::kill(-child.Pid(), 0) == 0; ++i) ::usleep(20000);
    result.exitCode = child.ExitCode();
    result.termSignal = child.TermSignal();
    result.out = Relative(ReadFile(run_->File("stdout.txt")), run_->Path());
    result.err = Relative(ReadFile(run_->File("stderr.txt")), run_->Path());
    return result;
  }

  RunOutcome Collect(int exitCode) const {
    return {exitCode, Tree(out_), RelativeLines(LogLines(logs_ + "处理日志_合格.txt"), run_->Path()),
            RelativeLines(LogLines(logs_ + "处理日志_不合格.txt"), run_->Path())};
  }

  // The plan of this run folder, with the number of shards asked for.
  void Plan(int shards) {
    const Result planned = Cli({"plan", in_, out_, "--shards", std::to_string(shards),
                                "--run-folder", plan_, "--log-dir", logs_});
    ASSERT_EQ(planned.exitCode, 0) << planned.out << planned.err;
    EXPECT_NE(planned.out.find("run folder: RUN/plan/\nshards: " + std::to_string(shards)),
              std::string::npos)
        << planned.out;
  }

  // The number of images of each shard, from the plan's "shard FIRST LAST" lines.
  std::vector<int> ShardSizes() const {
    std::vector<int> sizes;
    const std::string plan = ReadFile(plan_ + "plan");
    const std::regex line("\nshard\t(\\d+)\t(\\d+)(?=\n)");
    for (std::sregex_iterator it(plan.begin(), plan.end(), line), end; it != end; ++it) {
      sizes.push_back(std::stoi((*it)[2]) - std::stoi((*it)[1]) + 1);
    }
    return sizes;
  }

  Result Shard(int shard, const std::string& jobs = "2") {
    return Cli({"convert", "--plan", plan_, "--shard", std::to_string(shard), "-j", jobs, "-q"});
  }

  void ExpectReference(const RunOutcome& outcome) const {
    EXPECT_EQ(outcome.exitCode, reference_->exitCode);
    EXPECT_EQ(outcome.pdfs.size(), reference_->pdfs.size());
    EXPECT_TRUE(outcome.pdfs == reference_->pdfs) << "the PDFs differ";
    EXPECT_EQ(outcome.qualified, reference_->qualified);
    EXPECT_EQ(outcome.unqualified, reference_->unqualified);
  }

  static inline ScratchFolder* fixture_ = nullptr;
  static inline RunOutcome* reference_ = nullptr;
  std::optional<ScratchFolder> run_;
  std::string in_, out_, logs_, plan_;
};

TEST_F(CliShards, EveryShardThenMergeGiveTheResultOfOneRun) {
  Plan(3);
  // The plan holds the output folder for its run until the merge.
  EXPECT_TRUE(fs::exists(out_ + ".pixdoc-run.lock"));
  const Result refused = Cli({"convert", in_, out_, "--log-dir", logs_, "-q"});
  EXPECT_EQ(refused.exitCode, 2) << refused.out;
  EXPECT_NE(refused.err.find("输出目录正被另一个转换使用!"), std::string::npos) << refused.err;

  for (int shard = 0; shard < 3; ++shard) {
    const Result converted = Shard(shard, shard == 1 ? "1" : "2");
    EXPECT_GE(converted.exitCode, 0) << converted.err;
    EXPECT_LE(converted.exitCode, 2) << converted.err;
  }
  const Result merged = Cli({"merge", plan_});
  ExpectReference(Collect(merged.exitCode));
  EXPECT_EQ(merged.exitCode, 2) << merged.out << merged.err;
  // Only PDFs are left in the output tree: no lock, no record.
  for (const auto& [name, bytes] : Tree(out_)) {
    EXPECT_TRUE(bytes == "<folder>" || name.ends_with(".pdf")) << name;
    EXPECT_FALSE(fs::path(name).filename().string().starts_with(".")) << name;
  }
}

TEST_F(CliShards, AShardKilledMidImageAndRunAgainLosesAndDoublesNothing) {
  Plan(2);
  // The shard with more images is killed: the split follows the images'
  // costs, so which shard that is depends on the tree.
  const std::vector<int> sizes = ShardSizes();
  ASSERT_EQ(sizes.size(), 2u);
  const int killed = sizes[1] > sizes[0] ? 1 : 0;
  ASSERT_GE(sizes[killed], 3) << "no shard has an image left in hand after two PDFs";
  // Killed once its second PDF is there, one image at a time: the first
  // image has its record, the second may have it or not, the next is in hand.
  const Result first =
      Cli({"convert", "--plan", plan_, "--shard", std::to_string(killed), "-j", "1", "-q"}, 2);
  ASSERT_EQ(first.termSignal, SIGKILL) << "the shard ended before it was killed\n" << first.out;
  const Result again = Shard(killed);
  EXPECT_NE(again.out.find("finished by an earlier attempt"), std::string::npos) << again.out;
  EXPECT_GE(Shard(1 - killed).exitCode, 0);
  const Result merged = Cli({"merge", plan_});
  ExpectReference(Collect(merged.exitCode));

  // Each image of the shard has one record: the killed attempt wrote none
  // for the images it had in hand, the second one none for those finished.
  std::multiset<std::string> indexes;
  const std::string records = ReadFile(plan_ + "shard-" + std::to_string(killed) + ".records");
  for (size_t at = records.find("\nR\t"); at != std::string::npos; at = records.find("\nR\t", at + 1)) {
    const size_t tab = records.find('\t', at + 3);
    indexes.insert(records.substr(at + 3, tab - at - 3));
  }
  for (const std::string& index : indexes) EXPECT_EQ(indexes.count(index), 1u) << index;
}

TEST_F(CliShards, MergeWithAShardMissingNamesItsImagesAndExits2) {
  Plan(3);
  EXPECT_GE(Shard(0).exitCode, 0);
  EXPECT_GE(Shard(2).exitCode, 0);
  const std::string plan = ReadFile(plan_ + "plan");
  const std::smatch shard1 = [&] {
    std::smatch match;
    std::regex_search(plan, match, std::regex("\nshard\t\\d+\t\\d+\nshard\t(\\d+)\t(\\d+)\n"));
    return match;
  }();
  ASSERT_EQ(shard1.size(), 3u) << plan;
  const int first = std::stoi(shard1[1]);
  const int last = std::stoi(shard1[2]);
  ASSERT_LE(first, last) << "shard 1 has no image";

  const Result merged = Cli({"merge", plan_});
  EXPECT_EQ(merged.exitCode, 2) << merged.out << merged.err;
  const RunOutcome outcome = Collect(merged.exitCode);
  int noRecord = 0;
  for (const std::string& line : outcome.unqualified) {
    noRecord += line.starts_with("没有转换记录! RUN/in/") ? 1 : 0;
  }
  EXPECT_EQ(noRecord, last - first + 1);
  for (int index = first; index <= last; ++index) {
    EXPECT_NE(merged.out.find("no record of image " + std::to_string(index) + " (shard 1)"),
              std::string::npos)
        << merged.out;
  }
  EXPECT_NE(merged.out.find("run shards 1 again"), std::string::npos) << merged.out;

  // Shard 1 run afterwards and merged again: the run is whole.
  EXPECT_GE(Shard(1).exitCode, 0);
  ExpectReference(Collect(Cli({"merge", plan_}).exitCode));
}

// A plan rewritten to name another output folder (one edit in the run
// folder) finds no lock of its own there: its shard writes nothing, and the
// folder's files stay as they were. The plan as made still runs.
TEST_F(CliShards, AShardOfARewrittenPlanWritesNothingElsewhere) {
  Plan(2);
  const std::string other = run_->Path() + "other/";
  fs::create_directories(other);
  pixdoc::testing::WriteFile(other + "kept.pdf", "%PDF-1.4\n%%EOF\n");
  // As `sed s#OUT#OTHER#g` would: the output folder and every PDF path.
  const std::string made = ReadFile(plan_ + "plan");
  ASSERT_NE(made.find("\noutput\t" + out_ + "\n"), std::string::npos) << made;
  std::string rewritten = made;
  for (size_t at = rewritten.find(out_); at != std::string::npos;
       at = rewritten.find(out_, at + other.size())) {
    rewritten.replace(at, out_.size(), other);
  }
  pixdoc::testing::WriteFile(plan_ + "plan", rewritten);

  const Result refused = Shard(0);
  EXPECT_EQ(refused.exitCode, 2) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("输出目录不是为这个转换计划保留的,分片不能写入!RUN/other/"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(Tree(other), (std::map<std::string, std::string>{
                             {"kept.pdf", "%PDF-1.4\n%%EOF\n"}}));
  EXPECT_TRUE(FinalPdfs(out_).empty());

  pixdoc::testing::WriteFile(plan_ + "plan", made);
  const Result converted = Shard(0);
  EXPECT_GE(converted.exitCode, 0) << converted.err;
  EXPECT_LE(converted.exitCode, 2) << converted.err;
  EXPECT_FALSE(FinalPdfs(out_).empty());
}

// A two-layer shard whose OCR check fails converts nothing and says which
// model file is missing, as a run on one machine does.
TEST_F(CliShards, AShardWhoseOcrCheckFailsNamesTheMissingModel) {
  const Result planned = Cli({"plan", in_, out_, "--shards", "2", "--run-folder", plan_,
                              "--log-dir", logs_, "--two-layer"});
  ASSERT_EQ(planned.exitCode, 0) << planned.out << planned.err;
  const pixdoc::testing::ScopedEnv noModels("TESSDATA_PREFIX", run_->MakeFolder("no-models"));
  const Result shard = Cli({"convert", "--plan", plan_, "--shard", "0", "-q"});
  EXPECT_EQ(shard.exitCode, 2) << shard.out << shard.err;
  EXPECT_NE(shard.err.find("OCR环境检查失败!缺少OCR模型:chi_sim(Debian软件包 tesseract-ocr-chi-sim)"),
            std::string::npos)
      << shard.err;
  EXPECT_TRUE(FinalPdfs(out_).empty());
}

TEST_F(CliShards, ConversionOptionsAreRefusedWithAPlan) {
  Plan(2);
  const Result refused = Cli({"convert", "--plan", plan_, "--shard", "0", "--jpeg-quality", "50"});
  EXPECT_EQ(refused.exitCode, 64);
  EXPECT_NE(refused.err.find("a shard converts with the plan's settings"), std::string::npos);
  const Result noShard = Cli({"convert", "--plan", plan_, "--shard", "7"});
  EXPECT_EQ(noShard.exitCode, 64);
  EXPECT_NE(noShard.err.find("the plan has shards 0 to 1"), std::string::npos) << noShard.err;
  EXPECT_TRUE(FinalPdfs(out_).empty());
}

// One PDF per folder over shards: each folder's images stay in one shard of
// the plan, and the shards and the merge give the PDFs and both logs of one
// machine's run, one record per folder. A merge without one shard names the
// folders it has no record of; the shard run afterwards completes the run.
TEST_F(CliShards, OnePdfPerFolderKeepsEveryFolderInOneShard) {
  for (const std::string volume : {"vol-a", "vol-b", "vol-c"}) {
    fs::create_directories(in_ + "/" + volume);
    fs::copy_file(fixture_->File("page.tif"), in_ + "/" + volume + "/p1.tif");
    fs::copy_file(fixture_->File("photo.jpg"), in_ + "/" + volume + "/p2.jpg");
    fs::copy_file(fixture_->File("page.tif"), in_ + "/" + volume + "/p3.tif");
  }
  const Result single =
      Cli({"convert", in_, out_, "--log-dir", logs_, "-j", "2", "-q", "--pdf-per-folder"});
  const RunOutcome reference = Collect(single.exitCode);
  ASSERT_EQ(reference.exitCode, 2) << single.out << single.err;  // the folder with broken.jpg
  ASSERT_EQ(reference.pdfs.count("vol-b.pdf"), 1u);
  fs::remove_all(out_);
  fs::remove_all(logs_);

  const Result planned = Cli({"plan", in_, out_, "--shards", "3", "--run-folder", plan_,
                              "--log-dir", logs_, "--pdf-per-folder"});
  ASSERT_EQ(planned.exitCode, 0) << planned.out << planned.err;
  // Each folder's images in one shard.
  const std::string plan = ReadFile(plan_ + "plan");
  std::vector<std::string> folders;
  const std::regex image("\nimage\t[^\t]*\t[^\t]*\t[^\t]*\t[01]\t([^\t]*)/[^/\t]*\t");
  for (std::sregex_iterator it(plan.begin(), plan.end(), image), end; it != end; ++it) {
    folders.push_back((*it)[1]);
  }
  const std::vector<int> sizes = ShardSizes();
  ASSERT_EQ(sizes.size(), 3u);
  size_t at = 0;
  std::set<std::string> seen;
  for (const int size : sizes) {
    std::set<std::string> mine;
    for (int i = 0; i < size; ++i, ++at) mine.insert(folders.at(at));
    for (const std::string& folder : mine) {
      EXPECT_TRUE(seen.insert(folder).second) << folder << " lies in two shards\n" << plan;
    }
  }
  ASSERT_EQ(at, folders.size());
  ASSERT_GT(sizes[1], 0) << plan;

  EXPECT_GE(Shard(0).exitCode, 0);
  EXPECT_GE(Shard(2).exitCode, 0);
  const Result partial = Cli({"merge", plan_});
  EXPECT_EQ(partial.exitCode, 2);
  EXPECT_NE(partial.out.find("no record of folder "), std::string::npos) << partial.out;
  EXPECT_NE(partial.out.find("run shards 1 again"), std::string::npos) << partial.out;

  EXPECT_GE(Shard(1, "1").exitCode, 0);
  const Result merged = Cli({"merge", plan_});
  const RunOutcome outcome = Collect(merged.exitCode);
  EXPECT_EQ(outcome.exitCode, reference.exitCode) << merged.out << merged.err;
  EXPECT_TRUE(outcome.pdfs == reference.pdfs) << "the PDFs differ";
  EXPECT_EQ(outcome.qualified, reference.qualified);
  EXPECT_EQ(outcome.unqualified, reference.unqualified);
  EXPECT_FALSE(fs::exists(out_ + ".pixdoc-run.lock"));
}

// A shard killed with pages of its image kept, one byte of a kept page then
// changed (its size unchanged): the shard run again proves each kept page
// by its SHA-256, makes that page again, and the merge gives the PDF of one
// run, byte for byte.
TEST_F(CliShards, AShardRunAgainMakesAChangedKeptPageAgain) {
  PIXDOC_REQUIRE_TOOLS("tiffcp");
  fs::remove_all(in_);
  fs::create_directories(in_);
  const std::string scans = std::string(PIXDOC_SOURCE_DIR) + "/tests/data/real_scans/";
  const auto made =
      RunTool({"tiffcp", scans + "feyn.tif", scans + "8071_093.3B.tif", scans + "8087_054.3B.tif",
               scans + "pageseg1.tif", scans + "witten.tif", scans + "pport_g4.tif",
               in_ + "/volume.tif"});
  ASSERT_EQ(made.status, 0) << made.err;
  const Result single = Cli({"convert", in_, out_, "--log-dir", logs_, "-j", "1", "-q"});
  const RunOutcome reference = Collect(single.exitCode);
  ASSERT_EQ(reference.exitCode, 0) << single.out << single.err;
  fs::remove_all(out_);
  fs::remove_all(logs_);

  Plan(1);
  const std::string pages = out_ + ".pixdoc-pages/1/";
  auto lists = [&] {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(pages, error)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("page-") && name.find('-', 5) == std::string::npos) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  const Result killed = Cli({"convert", "--plan", plan_, "--shard", "0", "-j", "2", "-q"},
                            [&] { return lists().size() >= 2; });
  ASSERT_EQ(killed.termSignal, SIGKILL) << "the shard ended before it was killed\n" << killed.out;
  const std::vector<std::string> kept = lists();
  ASSERT_GE(kept.size(), 2u);
  std::string copy;
  for (const auto& entry : fs::directory_iterator(pages)) {
    if (entry.path().filename().string().starts_with(kept[0] + "-")) copy = entry.path().string();
  }
  ASSERT_FALSE(copy.empty());
  std::string bytes = ReadFile(copy);
  ASSERT_GT(bytes.size(), 100u);
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
  pixdoc::testing::WriteFile(copy, bytes);

  const Result again = Shard(0);
  EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
  const Result merged = Cli({"merge", plan_});
  const RunOutcome outcome = Collect(merged.exitCode);
  EXPECT_EQ(outcome.exitCode, 0) << merged.out << merged.err;
  EXPECT_TRUE(outcome.pdfs == reference.pdfs) << "the PDFs differ";
  EXPECT_EQ(outcome.qualified, reference.qualified);
}

}  // namespace
