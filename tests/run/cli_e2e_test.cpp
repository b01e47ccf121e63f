// pixdoc-cli on real folders: images made with ImageMagick, PDFs judged by
// qpdf and pdfimages, logs read back byte for byte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "platform/os/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/private_home.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";
const std::string kHeaderTail = ".* * * * * * * * * * ";
const std::string kMark = "[不合格] ";

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

using pixdoc::testing::ReadFile;

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                  const fs::path& scratch) {
  pixdoc::os::SpawnOptions options;
  options.stdoutPath = (scratch / "stdout.txt").string();
  options.stderrPath = (scratch / "stderr.txt").string();
  pixdoc::os::ChildProcess child;
  std::string error;
  ProcessResult result;
  if (!child.Start(program, args, options, error)) {
    ADD_FAILURE() << program << ": " << error;
    return result;
  }
  child.WaitFor(-1);
  result.exitCode = child.ExitCode();
  result.out = ReadFile(options.stdoutPath);
  result.err = ReadFile(options.stderrPath);
  return result;
}

std::vector<std::string> Lines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t stop = text.find(end, start);
    if (stop == std::string::npos) stop = text.size();
    lines.push_back(text.substr(start, stop - start));
    start = stop + end.size();
  }
  return lines;
}

std::string MaskTimestamps(const std::string& text) {
  static const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
  return std::regex_replace(text, stamp, "TS ");
}

std::vector<fs::path> FilesBelow(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every test runs pixdoc-cli with a deployment root, state folder and home
// of its own (PrivateHome): it deploys the helpers of this build and never
// touches the user's folders.
class CliEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pixdoc-cli is not built";
    PIXDOC_REQUIRE_TOOLS("convert", "qpdf");
    base_ = fs::path(scratch_.Path()) / "run";
    home_.emplace(scratch_.File("private"));
    fs::create_directories(base_ / "in");
    fs::create_directories(base_ / "scratch");
    in_ = (base_ / "in").string() + "/";
    out_ = (base_ / "out").string() + "/";
    logs_ = (base_ / "logs").string() + "/";
  }
  void TearDown() override { home_.reset(); }

  void Make(const std::vector<std::string>& convertArgs) {
    const ProcessResult r = RunProcess("convert", convertArgs, base_ / "scratch");
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // A colour photo-like page: noise compresses badly as JPEG, so its PDF is
  // smaller than the file (qualified).
  void MakeColourJpeg(const fs::path& path) {
    fs::create_directories(path.parent_path());
    Make({"-seed", "7", "-size", "400x300", "gradient:red-blue", "+noise", "Random", "-quality",
          "92", path.string()});
  }
  void MakeGreyJpeg(const fs::path& path) {
    fs::create_directories(path.parent_path());
    Make({"-seed", "7", "-size", "300x400", "gradient:", "+noise", "Random", "-colorspace",
          "Gray", "-quality", "90", path.string()});
  }
  // A black-and-white scan of several pages in Group 4.
  void MakeG4Tiff(const fs::path& path, int pages) {
    fs::create_directories(path.parent_path());
    std::vector<std::string> args;
    for (int i = 0; i < pages; ++i) {
      args.insert(args.end(), {"-size", "800x1000", "-density", "200", "xc:white", "-fill",
                               "black", "-draw",
                               "rectangle " + std::to_string(50 + 40 * i) + ",60 500,300",
                               "-draw", "circle 400,700 400," + std::to_string(560 + 30 * i)});
    }
    args.insert(args.end(), {"-monochrome", "-compress", "Group4", path.string()});
    Make(args);
  }
  // So small that any PDF is larger: unqualified.
  void MakeTinyPng(const fs::path& path) {
    fs::create_directories(path.parent_path());
    Make({"-size", "4x4", "xc:gray50", path.string()});
  }
  static void MakeNotAnImage(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "these are notes, not a picture\n";
  }

  ProcessResult Cli(std::vector<std::string> args) {
    return RunProcess(kCli, args, base_ / "scratch");
  }
  ProcessResult Convert(const std::string& input, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"convert", input, out_, "--log-dir", logs_};
    args.insert(args.end(), extra.begin(), extra.end());
    return Cli(args);
  }

  // Every PDF below the folder passes qpdf --check.
  void ExpectValidPdfs() { ExpectValidPdfsIn(out_); }
  void ExpectValidPdfsIn(const fs::path& folder) {
    for (const fs::path& file : FilesBelow(folder)) {
      if (file.extension() != ".pdf") continue;
      const ProcessResult r = RunProcess("qpdf", {"--check", (folder / file).string()},
                                  base_ / "scratch");
      EXPECT_EQ(r.exitCode, 0) << file << "\n" << r.out << r.err;
    }
  }

  int PageCount(const fs::path& pdf) {
    const ProcessResult r = RunProcess("qpdf", {"--show-npages", pdf.string()}, base_ / "scratch");
    return r.exitCode == 0 ? std::atoi(r.out.c_str()) : -1;
  }

  std::string QualifiedLog() { return ReadFile(logs_ + "处理日志_合格.txt"); }
  std::string UnqualifiedLog() { return ReadFile(logs_ + "处理日志_不合格.txt"); }

  pixdoc::testing::ScratchFolder scratch_;
  std::optional<pixdoc::testing::PrivateHome> home_;
  fs::path base_;
  std::string in_;
  std::string out_;
  std::string logs_;
};

TEST_F(CliEndToEnd, FolderRunMirrorsTheTreeAndCreatesMissingFolders) {
  MakeColourJpeg(base_ / "in/colour.jpg");
  MakeG4Tiff(base_ / "in/2019/03/scan.tif", 3);
  MakeGreyJpeg(base_ / "in/2019/grey.jpg");
  MakeTinyPng(base_ / "in/other/tiny.png");
  MakeNotAnImage(base_ / "in/notes.txt");

  const ProcessResult r = Convert(in_, {"--masks", "*.jpg, *.tif ;*.png"});
  EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << r.out << r.err;
  EXPECT_EQ(FilesBelow(out_),
            (std::vector<fs::path>{"2019/03/scan.pdf", "2019/grey.pdf", "colour.pdf",
                                   "other/tiny.pdf"}));
  EXPECT_EQ(PageCount(fs::path(out_) / "2019/03/scan.pdf"), 3);
  EXPECT_EQ(PageCount(fs::path(out_) / "colour.pdf"), 1);
  ExpectValidPdfs();
  // The tiny page cannot be qualified.
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(UnqualifiedLog().find("tiny.png"), std::string::npos);
}

TEST_F(CliEndToEnd, SingleImageWritesOnePdfAndNothingElse) {
  MakeColourJpeg(base_ / "in/deep/photo.jpg");
  MakeColourJpeg(base_ / "in/deep/other.jpg");
  const ProcessResult r = Convert(in_ + "deep/photo.jpg");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(FilesBelow(out_), std::vector<fs::path>{"photo.pdf"});
  ExpectValidPdfs();
  const std::vector<std::string> lines = Lines(MaskTimestamps(QualifiedLog()), "\r\n");
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "处理文件:" + in_ + "deep/photo.jpg");
  EXPECT_EQ(lines[1], "输出目录:" + out_);
  EXPECT_EQ(lines[2], "共1个图像");
  EXPECT_EQ(lines[3], "TS 1" + kHeaderTail);
  EXPECT_EQ(lines.back(), "TS 处理完毕!");
}

TEST_F(CliEndToEnd, JpegAndTiffOfOneNameShareOnePdfTheLaterWins) {
  MakeColourJpeg(base_ / "in/a.jpg");
  MakeG4Tiff(base_ / "in/a.tif", 2);
  const ProcessResult r = Convert(in_);
  EXPECT_NE(r.exitCode, 64) << r.err;
  EXPECT_EQ(FilesBelow(out_), std::vector<fs::path>{"a.pdf"});
  ExpectValidPdfs();
  const std::string log = QualifiedLog() + UnqualifiedLog();
  EXPECT_NE(log.find("共2个图像"), std::string::npos);
  // Both were converted; which came last decides what a.pdf holds.
  const size_t jpg = r.out.rfind("a.jpg"), tif = r.out.rfind("a.tif");
  ASSERT_NE(jpg, std::string::npos) << r.out;
  ASSERT_NE(tif, std::string::npos) << r.out;
  EXPECT_EQ(PageCount(fs::path(out_) / "a.pdf"), tif > jpg ? 2 : 1);
  // The run warned of it before converting, naming both images.
  const std::string earlier = in_ + (tif > jpg ? "a.jpg" : "a.tif");
  const std::string later = in_ + (tif > jpg ? "a.tif" : "a.jpg");
  const std::string warning = "警告:两个图像对应同一个PDF文件,后者替换前者!" + out_ +
                              "a.pdf 前者:" + earlier + " 后者:" + later;
  EXPECT_NE(QualifiedLog().find("共2个图像\r\n" + warning + "\r\n"), std::string::npos)
      << QualifiedLog();
  EXPECT_NE(r.out.find(warning + "\n"), std::string::npos) << r.out;
}

TEST_F(CliEndToEnd, CorruptImageIsAnErrorWithItsLineAndTheRunGoesOn) {
  MakeNotAnImage(base_ / "in/broken.jpg");
  MakeColourJpeg(base_ / "in/sub/fine.jpg");
  const ProcessResult r = Convert(in_);
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_EQ(FilesBelow(out_), std::vector<fs::path>{"sub/fine.pdf"});
  ExpectValidPdfs();

  const std::string size = std::to_string(fs::file_size(base_ / "in/broken.jpg"));
  const std::vector<std::string> lines = Lines(MaskTimestamps(UnqualifiedLog()), "\r\n");
  ASSERT_EQ(lines.size(), 3u) << UnqualifiedLog();
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(TS [12]\.(\* ){10})"))) << lines[0];
  // A file that only claims to be a JPEG is of no known image type.
  const std::string path = in_ + "broken.jpg";
  EXPECT_EQ(lines[1], "未知的图像类型!" + path + " " + path + " 大小:" + size);
  EXPECT_EQ(lines[2], "----------");
  EXPECT_NE(r.out.find("[不合格] " + lines[1] + "\n"), std::string::npos) << r.out;
  EXPECT_NE(MaskTimestamps(QualifiedLog()).find("TS 处理完毕!其中有1个错误\r\n"),
            std::string::npos);
}

// Anything in the tree that is no regular file (a named pipe under an
// image's name) fails that image with what it is, without the run or a
// worker waiting on it for a writer; the images around it are converted.
TEST_F(CliEndToEnd, ANamedPipeAmongTheImagesFailsAloneWithoutBlocking) {
  MakeColourJpeg(base_ / "in/a.jpg");
  MakeColourJpeg(base_ / "in/c.jpg");
  const std::string pipe = in_ + "b.jpg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    fs::remove_all(out_);
    pixdoc::os::SpawnOptions options;
    options.stdoutPath = (base_ / "scratch/stdout.txt").string();
    options.stderrPath = (base_ / "scratch/stderr.txt").string();
    pixdoc::os::ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(kCli, {"convert", in_, out_, "--log-dir", logs_, "-j", jobs}, options,
                            error))
        << error;
    // A guard against a run that waits for ever, not a measure of speed.
    if (!child.WaitFor(180000)) {
      child.Kill();
      ADD_FAILURE() << "the run waits on the named pipe";
      continue;
    }
    EXPECT_EQ(child.ExitCode(), 2) << ReadFile(options.stdoutPath) << ReadFile(options.stderrPath);
    EXPECT_EQ(FilesBelow(out_), (std::vector<fs::path>{"a.pdf", "c.pdf"}));
    ExpectValidPdfs();
    EXPECT_NE(UnqualifiedLog().find("图像信息获取失败!" + pipe + " (是一个命名管道,不是图像文件) " +
                                    pipe + " 大小:0"),
              std::string::npos)
        << UnqualifiedLog();
    // Nobody is left holding the pipe open to read it.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(writer, -1) << "a process still reads the pipe";
    EXPECT_EQ(errno, ENXIO);
    if (writer >= 0) ::close(writer);
  }
}

TEST_F(CliEndToEnd, SummarySuffixesAndExitCodes) {
  struct Case {
    const char* name;
    int broken;
    int tiny;
    int good;
    const char* suffix;
    int exitCode;
  };
  const Case cases[] = {
      {"all good", 0, 0, 1, "", 0},
      {"two errors", 2, 0, 0, "其中有2个错误", 2},
      {"one unqualified", 0, 1, 1, "其中有1个不合格", 1},
      {"both", 2, 1, 1, "其中有2个错误,其中有1个不合格", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base_ / "in");
    fs::remove_all(out_);
    for (int i = 0; i < c.broken; ++i) MakeNotAnImage(base_ / "in" / ("bad" + std::to_string(i) + ".jpg"));
    for (int i = 0; i < c.tiny; ++i) MakeTinyPng(base_ / "in" / ("tiny" + std::to_string(i) + ".tif"));
    for (int i = 0; i < c.good; ++i) MakeColourJpeg(base_ / "in" / ("good" + std::to_string(i) + ".jpg"));
    const ProcessResult r = Convert(in_);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    const std::vector<std::string> lines = Lines(MaskTimestamps(QualifiedLog()), "\r\n");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string("TS 处理完毕!") + c.suffix);
    EXPECT_NE(r.out.find(std::string("\n处理完毕!") + c.suffix + "\n"), std::string::npos) << r.out;
    ExpectValidPdfs();
  }
}

TEST_F(CliEndToEnd, EmptyFolderSaysSoAndWritesBothLogsExactly) {
  MakeNotAnImage(base_ / "in/readme.txt");
  const ProcessResult r = Convert(in_);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("图像个数为0,请检查!" + in_ + "\n"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_EQ(MaskTimestamps(QualifiedLog()),
            "处理目录:" + in_ + "\r\n输出目录:" + out_ + "\r\n共0个图像\r\nTS 处理完毕!\r\n");
  EXPECT_TRUE(fs::exists(logs_ + "处理日志_不合格.txt"));
  EXPECT_EQ(UnqualifiedLog(), "");
}

TEST_F(CliEndToEnd, LogFilesHoldExactlyThePrintedLogs) {
  MakeNotAnImage(base_ / "in/bad.jpg");
  MakeTinyPng(base_ / "in/tiny.tif");
  MakeColourJpeg(base_ / "in/good.jpg");
  const ProcessResult r = Convert(in_);
  EXPECT_EQ(r.exitCode, 2);
  // What the terminal showed, line by line, is what the files hold.
  // The printed logs end where the closing message "处理完毕!..." is printed.
  std::string qualified, unqualified;
  for (const std::string& line : Lines(r.out, "\n")) {
    if (line.starts_with("处理完毕!")) break;
    if (line.starts_with(kMark)) {
      unqualified += line.substr(kMark.size()) + "\r\n";
    } else {
      qualified += line + "\r\n";
    }
  }
  const std::string qualifiedFile = QualifiedLog();
  const std::string unqualifiedFile = UnqualifiedLog();
  EXPECT_EQ(qualifiedFile, qualified);
  EXPECT_EQ(unqualifiedFile, unqualified);
  // UTF-8 without a byte-order mark, every line ended by CR LF and no bare LF.
  for (const std::string* text : {&qualifiedFile, &unqualifiedFile}) {
    EXPECT_FALSE(text->starts_with("\xEF\xBB\xBF"));
    EXPECT_TRUE(text->ends_with("\r\n"));
    EXPECT_EQ(std::count(text->begin(), text->end(), '\n'),
              std::count(text->begin(), text->end(), '\r'));
  }
  // The unqualified log: the tiny page's header and seven lines, the broken
  // file's header, error line and separator, in the order of the run.
  const std::vector<std::string> lines = Lines(MaskTimestamps(unqualifiedFile), "\r\n");
  ASSERT_EQ(lines.size(), 8u + 3u) << unqualifiedFile;
  const bool tinyFirst = lines[2] != "----------";
  const size_t bad = tinyFirst ? 8 : 0;
  EXPECT_TRUE(lines[bad + 1].ends_with(" " + in_ + "bad.jpg 大小:" +
                                       std::to_string(fs::file_size(base_ / "in/bad.jpg"))));
  EXPECT_EQ(lines[bad + 2], "----------");
}

TEST_F(CliEndToEnd, AwkwardNamesAreJustNames) {
  const std::vector<std::string> folders = {"with blanks", "quote \"double\" 'single'",
                                            "中文目录", "-dash", "$(touch pwned)"};
  std::vector<fs::path> expected;
  for (const std::string& folder : folders) {
    MakeColourJpeg(base_ / "in" / folder / ("-" + folder + " 扫描 $(id).jpg"));
    expected.push_back(fs::path(folder) / ("-" + folder + " 扫描 $(id).pdf"));
  }
  std::sort(expected.begin(), expected.end());
  const ProcessResult r = Convert(in_);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(FilesBelow(out_), expected);
  ExpectValidPdfs();
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(base_ / "in" / "pwned"));
}

TEST_F(CliEndToEnd, LeadingDashNamesAfterDoubleDash) {
  MakeColourJpeg(base_ / "in/-first.jpg");
  const fs::path before = fs::current_path();
  fs::current_path(base_ / "in");
  std::ostringstream out, err;
  const auto outcome = pixdoc::cli::RunCli(
      {"convert", "--log-dir", logs_, "--", "-first.jpg", "-out dir"}, out, err, false);
  fs::current_path(before);
  EXPECT_EQ(outcome, pixdoc::cli::Outcome::AllQualified) << out.str() << err.str();
  EXPECT_EQ(FilesBelow(base_ / "in/-out dir"), std::vector<fs::path>{"-first.pdf"});
  ExpectValidPdfsIn(base_ / "in/-out dir");
}

TEST_F(CliEndToEnd, LogsGoToTheProgramFolderByDefault) {
  MakeColourJpeg(base_ / "in/a.jpg");
  const ProcessResult r = Cli({"convert", "--quiet", in_ + "a.jpg", out_});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string program = fs::path(kCli).parent_path().string() + "/";
  if (::access(program.c_str(), W_OK) != 0) GTEST_SKIP() << "program folder not writable";
  EXPECT_NE(r.out.find("合格日志:" + program + "处理日志_合格.txt"), std::string::npos) << r.out;
  EXPECT_NE(ReadFile(program + "处理日志_合格.txt").find("处理文件:" + in_ + "a.jpg\r\n"),
            std::string::npos);
  // Quiet: no log lines on the terminal, only messages and the summary.
  EXPECT_EQ(r.out.find("处理文件:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("图像:1 合格:1 不合格:0 错误:0"), std::string::npos) << r.out;
}

// A PDF path that is the source itself: a JPEG named scan.pdf in a folder run
// into its own folder with --masks '*.pdf', or a single image run into its
// own folder. The source stays byte for byte and the log says why.
TEST_F(CliEndToEnd, ASourceIsNeverItsOwnPdf) {
  MakeColourJpeg(base_ / "in/scan.jpg");
  const std::string source = in_ + "scan.pdf";
  fs::rename(in_ + "scan.jpg", source);
  const std::string bytes = ReadFile(source);
  const std::vector<std::vector<std::string>> runs = {
      {"convert", in_, in_, "--masks", "*.pdf", "--log-dir", logs_},
      {"convert", source, in_, "--log-dir", logs_},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[1]);
    const ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_EQ(ReadFile(source), bytes);
    EXPECT_EQ(FilesBelow(in_), std::vector<fs::path>{"scan.pdf"});
    const std::vector<std::string> lines = Lines(MaskTimestamps(UnqualifiedLog()), "\r\n");
    ASSERT_EQ(lines.size(), 3u) << UnqualifiedLog();
    EXPECT_EQ(lines[1], "输出文件不能是原图像!" + source + " " + source + " 大小:" +
                            std::to_string(bytes.size()));
  }
}

// pixdoc-cli run as another user where the test can switch users (root
// ignores mode bits), else as this user; its home and deployment root are
// `home`, which that user may write.
std::vector<std::string> AsUnprivileged(std::vector<std::string> args, std::string& program,
                                        const fs::path& home) {
  fs::create_directories(home);
  fs::permissions(home, fs::perms::all);
  args.insert(args.begin(), {"HOME=" + home.string(), "QHSOFT_HOME=" + (home / "qhsoft").string(),
                             "XDG_STATE_HOME=" + (home / "state").string(),
                             "XDG_DATA_HOME=" + (home / "data").string(), program});
  program = "env";
  if (::geteuid() != 0) return args;
  args.insert(args.begin(), {"--reuid=nobody", "--regid=nogroup", "--clear-groups", program});
  program = "setpriv";
  return args;
}

// A folder run of in_ into out_ as that user; nothing when this machine
// cannot switch to user nobody.
std::optional<ProcessResult> RunFolderUnprivileged(const std::string& in, const std::string& out,
                                                   const std::string& logs, const fs::path& base) {
  std::string program = kCli;
  const std::vector<std::string> args =
      AsUnprivileged({"convert", "--quiet", in, out, "--log-dir", logs}, program, base / "home");
  if (program == "setpriv" &&
      pixdoc::testing::RunTool({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                "true"})
              .status != 0) {
    return std::nullopt;
  }
  return RunProcess(program, args, base / "scratch");
}

// An output folder that cannot be written is said once, before any image is
// converted, and the run fails.
TEST_F(CliEndToEnd, AReadOnlyOutputFolderIsSaidOnce) {
  for (int i = 0; i < 3; ++i) MakeColourJpeg(base_ / "in" / ("p" + std::to_string(i) + ".jpg"));
  fs::create_directories(out_);
  fs::create_directories(logs_);
  // The other user reads the images and writes the logs, not the output.
  for (const fs::path& p : {base_.parent_path(), base_, base_ / "in", base_ / "scratch"})
    fs::permissions(p, fs::perms(0755));
  for (const auto& entry : fs::directory_iterator(base_ / "in")) fs::permissions(entry, fs::perms(0644));
  fs::permissions(logs_, fs::perms(0777));
  fs::permissions(base_ / "scratch", fs::perms(0777));
  fs::permissions(out_, fs::perms(0555));
  const std::optional<ProcessResult> run = RunFolderUnprivileged(in_, out_, logs_, base_);
  if (!run) GTEST_SKIP() << "cannot run a program as user nobody here";
  const ProcessResult& r = *run;
  fs::permissions(out_, fs::perms(0755));
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  const std::string message = "输出目录不能写入!" + out_ + " (Permission denied)";
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(message), r.err.rfind(message)) << r.err;
  EXPECT_EQ(r.out.find("p0.jpg"), std::string::npos) << r.out;
  EXPECT_TRUE(FilesBelow(out_).empty());
}

// A source that cannot be read says why.
TEST_F(CliEndToEnd, AnUnreadableSourceNamesTheReason) {
  MakeColourJpeg(base_ / "in/locked.jpg");
  fs::permissions(base_.parent_path(), fs::perms(0755));
  for (const fs::path& p : {base_, base_ / "in", base_ / "scratch"}) fs::permissions(p, fs::perms(0777));
  fs::permissions(base_ / "in/locked.jpg", fs::perms::none);
  const std::optional<ProcessResult> run = RunFolderUnprivileged(in_, out_, logs_, base_);
  if (!run) GTEST_SKIP() << "cannot run a program as user nobody here";
  const ProcessResult& r = *run;
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  const std::string path = in_ + "locked.jpg";
  EXPECT_NE(UnqualifiedLog().find("图像信息获取失败!" + path + " (Permission denied) " + path),
            std::string::npos)
      << UnqualifiedLog();
}

// A second independent run into an output folder that a live run holds is
// refused, also when it is given the live run's id (PIXDOC_RUN_ID) and asked
// to resume: only the shards of a plan join a run by its id.
TEST_F(CliEndToEnd, ASecondRunIntoOneOutputFolderIsRefusedWhateverItsRunId) {
  MakeColourJpeg(base_ / "in/a.jpg");
  fs::create_directories(out_);
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  // The lock of a run that this test process stands for (it lives throughout).
  const std::string lock = out_ + ".pixdoc-run.lock";
  const std::string holder = "pixdoc run lock\nrun=first-run\nhost=" + std::string(host) +
                             "\npid=" + std::to_string(::getpid()) + "\nstart=\n";
  std::ofstream(lock, std::ios::binary) << holder;

  const ProcessResult refused = Convert(in_);
  EXPECT_EQ(refused.exitCode, 2) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("输出目录正被另一个转换使用!" + out_ + " 主机:" + host + " 进程:" +
                             std::to_string(::getpid()) + " 运行:first-run 锁文件:" + lock),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(FilesBelow(out_), std::vector<fs::path>{".pixdoc-run.lock"});
  EXPECT_FALSE(fs::exists(logs_ + "处理日志_合格.txt"));

  pixdoc::os::SpawnOptions options;
  options.stdoutPath = (base_ / "scratch/stdout.txt").string();
  options.stderrPath = (base_ / "scratch/stderr.txt").string();
  options.extraEnvironment = {"PIXDOC_RUN_ID=first-run"};
  pixdoc::os::ChildProcess sameId;
  std::string error;
  ASSERT_TRUE(sameId.Start(kCli, {"convert", in_, out_, "--log-dir", logs_, "--resume"},
                           options, error))
      << error;
  sameId.WaitFor(-1);
  EXPECT_EQ(sameId.ExitCode(), 2) << ReadFile(options.stderrPath);
  EXPECT_NE(ReadFile(options.stderrPath).find("输出目录正被另一个转换使用!" + out_),
            std::string::npos)
      << ReadFile(options.stderrPath);
  EXPECT_EQ(FilesBelow(out_), std::vector<fs::path>{".pixdoc-run.lock"});
  EXPECT_EQ(ReadFile(lock), holder);
}

TEST_F(CliEndToEnd, UsageErrorsExitWith64AndConvertNothing) {
  MakeColourJpeg(base_ / "in/a.jpg");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"convert", in_, out_, "--colour-factor", "1001"}, "--colour-factor must be from 0 to 1000"},
      {{"convert", in_, out_, "--jpeg-quality", "abc"}, "--jpeg-quality needs a whole number"},
      {{"convert", in_, out_, "--two-layer", "--ocr-lang", "7"}, "--ocr-lang takes a code from 0 to 6"},
      {{"convert", in_ + "missing", out_}, "INPUT is neither an image file nor a folder"},
      {{"convert", in_, in_ + "a.jpg"}, "OUTPUT_FOLDER is a file"},
      {{"convert"}, "convert takes INPUT and OUTPUT_FOLDER"},
      {{}, "no command given"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = Cli(c.args);
    EXPECT_EQ(r.exitCode, 64) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out_)) << c.message;
  }
  const ProcessResult help = Cli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("pixdoc-cli convert INPUT OUTPUT_FOLDER"), std::string::npos);
}

// Helpers a user's earlier pixdoc left in the user's own deployment root,
// broken ones here, neither change nor get used by a test's run: with HOME
// the user's and no XDG folders set, the fixture's QHSOFT_HOME alone keeps
// the run on this build's helpers, deployed into the test's own root, and
// nothing is written below the user's home.
TEST_F(CliEndToEnd, HelpersInTheUsersDeploymentRootAreNeitherUsedNorTouched) {
  const fs::path user = fs::path(scratch_.Path()) / "user";
  const fs::path userRoot = user / ".local/share/qhsoft";
  const std::vector<std::pair<std::string, std::string>> planted = {
      {"pdflib/pdflib.so", "not a shared library"},
      {"pdflib/QhStoreFile.ini", "[pdflib.so]\nver=00000000\n"},
      {"jbig2/jbig2", "#!/bin/sh\nexit 3\n"},
      {"jbig2/QhStoreFile.ini", "[jbig2]\nver=00000000\n"},
  };
  for (const auto& [name, bytes] : planted) pixdoc::testing::WriteFile(userRoot / name, bytes);
  fs::permissions(userRoot / "jbig2/jbig2", fs::perms::owner_all);
  const auto before = FilesBelow(user);
  // Restored with the rest of the environment when home_ ends.
  ::setenv("HOME", user.c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_STATE_HOME");

  MakeG4Tiff(base_ / "in/scan.tif", 2);
  MakeColourJpeg(base_ / "in/photo.jpg");
  const ProcessResult r = Convert(in_);
  // Both images converted without error (the small scan's PDF may be
  // larger than the scan: unqualified, exit 1).
  EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.out << r.err;
  EXPECT_NE(r.out.find(" 错误:0"), std::string::npos) << r.out;
  EXPECT_EQ(FilesBelow(out_), (std::vector<fs::path>{"photo.pdf", "scan.pdf"}));
  EXPECT_EQ(PageCount(fs::path(out_) / "scan.pdf"), 2);
  ExpectValidPdfs();
  // This build's helpers went to the test's own root.
  EXPECT_TRUE(fs::exists(home_->DeploymentRoot() + "pdflib/pdflib.so"));
  EXPECT_TRUE(fs::exists(home_->DeploymentRoot() + "jbig2/jbig2"));
  // The user's folders hold exactly what was planted, byte for byte.
  EXPECT_EQ(FilesBelow(user), before);
  for (const auto& [name, bytes] : planted) EXPECT_EQ(ReadFile(userRoot / name), bytes) << name;
}

}  // namespace
