// scripts/slurm-convert on a real private cluster: a folder of real images
// (Group 4 text pages, colour JPEGs, a failing file, a multi-frame TIFF) as
// a 3-shard array with its merge job, one shard's task requeued while it
// converts. The PDFs and both logs must be those of one pixdoc-cli convert
// of the same folder; then every daemon is stopped by its pid.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/run/cluster/private_slurm.h"
#include "tests/run/run_outputs.h"
#include "tests/support/file_contents.h"

namespace pixdoc::testing {
namespace {

namespace fs = std::filesystem;

// The built pixdoc-cli and the submission script, located through paths fixed at build time; both
// tests check that the binary exists before running anything.
const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";
const std::string kScript = std::string(PIXDOC_SOURCE_DIR) + "/scripts/slurm-convert";

// A saved log with `folder` made relative and its time stamps masked.
std::string Normalised(const std::string& text, const std::string& folder) {
  // A stamp counts only at the very start of the text or right after a newline: four digits,
  // dash-separated month and day, a space, hours:minutes:seconds and a space. It becomes "TS ",
  // and $1 keeps the line start, so logs written at different times compare equal.
  static const std::regex stamp(R"((^|\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
  return std::regex_replace(Relative(text, folder), stamp, "$1TS ");
}

// Counts the records in a shard's records file as the occurrences of "\nR\t", so a record on the
// file's first line, with no newline before it, is not counted. A missing file counts as zero, so
// the polling loop can start before the shard has written anything.
size_t RecordCount(const fs::path& records) {
  const std::string text = fs::exists(records) ? ReadFile(records) : std::string();
  size_t count = 0;
  // Resuming at at + 1 moves past the newline just found, so no match is counted twice.
  for (size_t at = text.find("\nR\t"); at != std::string::npos; at = text.find("\nR\t", at + 1)) {
    ++count;
  }
  return count;
}

// Returns the digits that follow label in text: with label "merge job: " and text holding "merge
// job: 42", it gives "42". It gives an empty string when the label is not followed by digits. The
// label goes into the pattern unescaped.
std::string After(const std::string& text, const std::string& label) {
  const std::regex line(label + R"((\d+))");
  std::smatch match;
  return std::regex_search(text, match, line) ? match[1].str() : std::string();
}

using SlurmConvertTest = PrivateSlurm;

TEST_F(SlurmConvertTest, ThreeShardsWithARequeuedTaskGiveTheResultOfOneRun) {
  PIXDOC_REQUIRE_TOOLS("convert");
  ASSERT_TRUE(fs::exists(kCli)) << "pixdoc-cli is not built";
  const fs::path work = Scratch() / "work";
  const fs::path in = work / "in";
  fs::create_directories(in / "colour");
  // The image tool's name is put before the arguments. An ASSERT inside this void lambda returns
  // only from the lambda, so a failed image is reported but the test body goes on.
  auto make = [](std::vector<std::string> args) {
    args.insert(args.begin(), "convert");
    const ToolResult made = RunTool(args);
    ASSERT_EQ(made.status, 0) << made.err;
  };
  // A bilevel Group 4 text page at 300 dpi, copied below as six of the run's images.
  make({"-size", "2480x3508", "xc:white", "-fill", "black", "-draw", "rectangle 100,100 2300,400",
        "-draw", "rectangle 100,600 2000,3300", "-monochrome", "-density", "300", "-compress",
        "Group4", (work / "page.tif").string()});
  // Seeded plasma, so the colour photo comes out the same on every run.
  make({"-size", "1600x1200", "plasma:orange-navy", "-seed", "7", "-quality", "88",
        (work / "photo.jpg").string()});
  // Six text pages at the top level and six photos in a subfolder. With the multi-frame file and
  // the broken one, the input holds fourteen images.
  for (int i = 0; i < 6; ++i) {
    fs::copy_file(work / "page.tif", in / ("text" + std::to_string(i) + ".tif"));
    fs::copy_file(work / "photo.jpg", in / "colour" / ("photo" + std::to_string(i) + ".jpg"));
  }
  // Three frames of different sizes written into one TIFF.
  make({"-size", "600x400", "xc:white", "-size", "400x600", "gradient:green-yellow", "-size",
        "800x200", "xc:black", "-density", "150", (in / "multi.tif").string()});
  // Not a JPEG whatever its name: this is the failing image behind exit status 2 in both the
  // single run and the merge.
  WriteFile(in / "broken.jpg", "this is no JPEG");

  // One prefix for both ways of running. It runs through env with home, temporary folder and
  // QHSOFT_HOME under work, so only the way of running differs between the outputs compared below.
  const std::vector<std::string> environment = {
      "env", "PIXDOC_PDF_DETERMINISTIC=1", "QHSOFT_HOME=" + (work / "qhsoft").string(),
      "HOME=" + (work / "home").string(), "TMPDIR=" + (work / "tmp").string()};
  fs::create_directories(work / "tmp");

  // One machine, one run.
  std::vector<std::string> single = environment;
  single.insert(single.end(), {kCli, "convert", in.string(), (work / "single").string(),
                               "--log-dir", (work / "single-logs").string(), "-q"});
  const ToolResult reference = RunTool(single);
  // Exit status 2 is the single run's answer to the broken image; its outputs are the reference
  // the cluster must match.
  ASSERT_EQ(reference.status, 2) << reference.out << reference.err;

  // The cluster: 3 shards, the merge after them.
  std::vector<std::string> submit = environment;
  submit.insert(submit.end(), {"PIXDOC_CLI=" + kCli, kScript, in.string(),
                               (work / "cluster").string(), "--shards", "3", "--log-dir",
                               (work / "cluster-logs").string()});
  const ToolResult submitted = Client(submit);
  ASSERT_EQ(submitted.status, 0) << submitted.out << submitted.err;
  // Both job ids come from the script's own output, and the test cannot go on without either.
  const std::string array = After(submitted.out, "array job: ");
  const std::string merge = After(submitted.out, "merge job: ");
  ASSERT_FALSE(array.empty() || merge.empty()) << submitted.out;
  // The run folder sits beside the output folder; shard record files are polled there and shard
  // logs read from it.
  const fs::path run = work / "cluster.pixdoc-run";
  EXPECT_NE(submitted.out.find("squeue -j " + array + "," + merge), std::string::npos);

  // Shard 1 is requeued once its first image is done and others are to come.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 50 ms, for at most 60 s, until shard 1 has written a record. A shard still
  // converting is then requeued mid-run rather than before it starts.
  while (RecordCount(run / "shard-1.records") < 1 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GE(RecordCount(run / "shard-1.records"), 1u) << "shard 1 never converted\n" << Logs();
  // array_1 names task 1 of the array. A failure most likely means shard 1 had already finished
  // all its images.
  const ToolResult requeued = Client({"scontrol", "requeue", array + "_1"});
  ASSERT_EQ(requeued.status, 0) << requeued.err << "\n(shard 1 ended before its requeue?)";

  // The merge is waited on first, with a longer limit, since it runs only after the array's tasks.
  const JobOutcome merged = WaitForJob(merge, std::chrono::seconds(120));
  ASSERT_TRUE(merged.finished) << merged.report << Logs();
  // A failing image: the merge exits as convert does, with 2.
  EXPECT_EQ(merged.exitCodes, std::vector<std::string>{"2:0"}) << merged.report;
  const JobOutcome shards = WaitForJob(array);
  ASSERT_TRUE(shards.finished) << shards.report;
  EXPECT_EQ(shards.states.size(), 3u) << shards.report;
  // Evidence that the requeued task really ran a second time and did not merely finish its first
  // attempt.
  const std::string shard1 = ReadFile(run / "slurm" / "shard-1.out");
  EXPECT_NE(shard1.find("attempt 2"), std::string::npos) << "shard 1 was not started again\n"
                                                         << shard1;

  const fs::path singleOut = work / "single";
  const fs::path clusterOut = work / "cluster";
  // Sizes are compared first, so a missing or extra file shows plainly before the whole maps are
  // compared.
  const std::map<std::string, std::string> expected = Tree(singleOut);
  const std::map<std::string, std::string> got = Tree(clusterOut);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the PDFs differ";
  // Each folder is passed with a trailing slash, so paths in both logs become relative the same
  // way before stamps are masked.
  for (const char* log : {"处理日志_合格.txt", "处理日志_不合格.txt"}) {
    EXPECT_EQ(Normalised(ReadFile(work / "cluster-logs" / log), clusterOut.string() + "/"),
              Normalised(ReadFile(work / "single-logs" / log), singleOut.string() + "/"))
        << log;
  }
  // No run lock may be left in the output once the merge has ended.
  EXPECT_FALSE(fs::exists(clusterOut / ".pixdoc-run.lock"));

  // The daemon pids are taken before Stop, so each one can be checked gone afterwards.
  const std::vector<pid_t> daemons = DaemonPids();
  ASSERT_TRUE(Stop());
  for (const pid_t pid : daemons) EXPECT_TRUE(ProcessGone(pid)) << "daemon " << pid << " still runs";
}

// One PDF per folder on the cluster: three folders of pages and a folder
// with a failing image, two shards and the merge. Each folder stays in one
// shard; the PDFs and both logs are those of one pixdoc-cli convert
// --pdf-per-folder of the same tree, one record per folder.
TEST_F(SlurmConvertTest, OnePdfPerFolderOverTwoShardsGivesTheResultOfOneRun) {
  PIXDOC_REQUIRE_TOOLS("convert");
  ASSERT_TRUE(fs::exists(kCli)) << "pixdoc-cli is not built";
  const fs::path work = Scratch() / "work";
  const fs::path in = work / "in";
  auto make = [](std::vector<std::string> args) {
    args.insert(args.begin(), "convert");
    const ToolResult made = RunTool(args);
    ASSERT_EQ(made.status, 0) << made.err;
  };
  fs::create_directories(in);
  make({"-size", "2480x3508", "xc:white", "-fill", "black", "-draw", "rectangle 100,100 2300,400",
        "-monochrome", "-density", "300", "-compress", "Group4", (work / "page.tif").string()});
  make({"-size", "800x600", "plasma:orange-navy", "-seed", "7", (work / "photo.jpg").string()});
  // Four folders of three images each: a page, a photo and a page, so p1 is the JPEG.
  for (const std::string volume : {"reg-01", "reg-02", "reg-03", "reg-04"}) {
    fs::create_directories(in / volume);
    for (int i = 0; i < 3; ++i) {
      fs::copy_file(work / (i == 1 ? "photo.jpg" : "page.tif"),
                    in / volume / ("p" + std::to_string(i) + (i == 1 ? ".jpg" : ".tif")));
    }
  }
  // reg-03 gets a fourth, broken image, so its PDF is not written (see the reg-03.pdf check
  // below).
  WriteFile(in / "reg-03" / "p9.jpg", "this is no JPEG");
  // A lone image at the top of the input, outside every folder.
  fs::copy_file(work / "page.tif", in / "cover.tif");

  const std::vector<std::string> environment = {
      "env", "PIXDOC_PDF_DETERMINISTIC=1", "QHSOFT_HOME=" + (work / "qhsoft").string(),
      "HOME=" + (work / "home").string(), "TMPDIR=" + (work / "tmp").string()};
  fs::create_directories(work / "tmp");
  std::vector<std::string> single = environment;
  single.insert(single.end(), {kCli, "convert", in.string(), (work / "single").string(),
                               "--log-dir", (work / "single-logs").string(), "-q",
                               "--pdf-per-folder"});
  const ToolResult reference = RunTool(single);
  ASSERT_EQ(reference.status, 2) << reference.out << reference.err;  // reg-03 fails

  std::vector<std::string> submit = environment;
  submit.insert(submit.end(), {"PIXDOC_CLI=" + kCli, kScript, in.string(),
                               (work / "cluster").string(), "--shards", "2", "--log-dir",
                               (work / "cluster-logs").string(), "--pdf-per-folder"});
  const ToolResult submitted = Client(submit);
  ASSERT_EQ(submitted.status, 0) << submitted.out << submitted.err;
  // Only the merge id is needed here: no task is requeued in this test.
  const std::string merge = After(submitted.out, "merge job: ");
  ASSERT_FALSE(merge.empty()) << submitted.out;
  const JobOutcome merged = WaitForJob(merge, std::chrono::seconds(120));
  ASSERT_TRUE(merged.finished) << merged.report << Logs();
  EXPECT_EQ(merged.exitCodes, std::vector<std::string>{"2:0"}) << merged.report;

  const fs::path singleOut = work / "single";
  const fs::path clusterOut = work / "cluster";
  const std::map<std::string, std::string> expected = Tree(singleOut);
  EXPECT_EQ(expected.count("reg-01.pdf"), 1u);
  EXPECT_EQ(expected.count("reg-03.pdf"), 0u);
  EXPECT_TRUE(Tree(clusterOut) == expected) << "the PDFs differ";
  for (const char* log : {"处理日志_合格.txt", "处理日志_不合格.txt"}) {
    EXPECT_EQ(Normalised(ReadFile(work / "cluster-logs" / log), clusterOut.string() + "/"),
              Normalised(ReadFile(work / "single-logs" / log), singleOut.string() + "/"))
        << log;
  }
  EXPECT_FALSE(fs::exists(clusterOut / ".pixdoc-run.lock"));
  // Daemons are stopped without checking their pids, which the first test already does.
  ASSERT_TRUE(Stop());
}

}  // namespace
}  // namespace pixdoc::testing
