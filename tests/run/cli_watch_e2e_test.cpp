// pixdoc-cli watch on a real folder: files written slowly, renamed into
// place, dropped into new folders, replaced, broken, and bad entries of
// every kind, with the watch stopped, killed and started again. Nothing
// waits for a time: each step waits for its outcome in the saved logs, with
// a generous limit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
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
using pixdoc::testing::ScratchFolder;

const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";
constexpr auto kPatience = std::chrono::seconds(120);

class CliWatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!pixdoc::testing::MissingTools({"convert", "qpdf"}).empty()) return;
    fixture_ = new ScratchFolder;
    RunTool({"convert", "-size", "1200x900", "gradient:red-blue", "-quality", "92",
             fixture_->File("colour.jpg")});
    RunTool({"convert", "-size", "600x800", "gradient:yellow-green", "-quality", "90",
             fixture_->File("other.jpg")});
    RunTool({"convert", "-size", "1700x2200", "xc:white", "-fill", "black", "-draw",
             "rectangle 100,100 900,400", "-monochrome", "-density", "200", "-compress",
             "Group4", fixture_->File("page.tif")});
  }
  static void TearDownTestSuite() {
    delete fixture_;
    fixture_ = nullptr;
  }

  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pixdoc-cli is not built";
    PIXDOC_REQUIRE_TOOLS("convert", "qpdf");
    ASSERT_TRUE(fs::exists(fixture_->File("page.tif"))) << "the fixture images were not made";
    in_ = scratch_.MakeFolder("in");
    out_ = scratch_.Path() + "out/";
    logs_ = scratch_.Path() + "logs/";
    for (const char* folder : {"tmp", "home", "state", "data", "staging"}) {
      (void)scratch_.MakeFolder(folder);
    }
  }

  void TearDown() override {
    if (watch_.Running()) watch_.Kill();
  }

  void Start(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"watch",  in_, out_, "--log-dir", logs_, "--settle", "1",
                                     "-j", "2"};
    args.insert(args.end(), more.begin(), more.end());
    std::string error;
    ASSERT_TRUE(watch_.Start(kCli, args, pixdoc::testing::PrivateRunOptions(scratch_), error))
        << error;
  }

  int LinesOf(const std::string& line) const {
    const std::string text = Logs();
    int count = 0;
    for (size_t at = text.find(line + "\r\n"); at != std::string::npos;
         at = text.find(line + "\r\n", at + 1)) {
      ++count;
    }
    return count;
  }

  // Ends the watch with `signal` and waits until it has gone (and been
  // reaped: a killed watch's lock is then free for the next).
  void Stop(int signal) {
    watch_.Signal(signal);
    ASSERT_TRUE(watch_.WaitFor(static_cast<int>(kPatience.count()) * 1000));
  }

  // A copy of a fixture image written complete elsewhere and renamed into
  // place, as a scanner's software that writes under a temporary name does.
  std::string Drop(const std::string& image, const std::string& relative) {
    const std::string staged = scratch_.Path() + "staging/" + std::to_string(staged_++);
    fs::copy_file(fixture_->File(image), staged);
    const std::string target = in_ + relative;
    fs::create_directories(fs::path(target).parent_path());
    fs::rename(staged, target);
    return target;
  }

  // Both saved logs, joined.
  std::string Logs() const {
    std::string text;
    for (const char* name : {"处理日志_合格.txt", "处理日志_不合格.txt"}) {
      if (fs::exists(logs_ + name)) text += ReadFile(logs_ + name);
    }
    return text;
  }

  // How many records of the logs name `source`: a converted image by its
  // source line, a failed one by its failure line (message, path, size).
  int RecordsOf(const std::string& source) const {
    int records = 0;
    const std::string text = Logs();
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      if (line == "原图像:" + source || line.find(" " + source + " 大小:") != std::string::npos) {
        ++records;
      }
      start = end + 2;
    }
    return records;
  }

  int ConvertedRecordsOf(const std::string& source) const { return LinesOf("原图像:" + source); }

  // Waits until `done` holds or the patience runs out; false then.
  bool Await(const std::function<bool()>& done) const {
    const auto limit = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

  std::string Pdf(const std::string& relative) const { return out_ + relative; }

  static void ExpectSoundPdf(const std::string& pdf) {
    const auto check = RunTool({"qpdf", "--check", pdf});
    EXPECT_EQ(check.status, 0) << pdf << "\n" << check.out << check.err;
  }

  static ScratchFolder* fixture_;
  ScratchFolder scratch_;
  std::string in_;
  std::string out_;
  std::string logs_;
  int staged_ = 0;
  pixdoc::os::ChildProcess watch_;
};

ScratchFolder* CliWatch::fixture_ = nullptr;

TEST_F(CliWatch, ConvertsWhatArrivesOnceCompleteAndNeverReadsAFileBeingWritten) {
  const std::string before = Drop("colour.jpg", "before.jpg");
  Start();
  ASSERT_TRUE(Await([&] { return RecordsOf(before) == 1; })) << Logs();

  // Written in three parts, each pause longer than the settle time, while
  // the file stays open: read at that moment it would fail as cut short.
  const std::string slow = in_ + "slow.jpg";
  const std::string bytes = ReadFile(fixture_->File("colour.jpg"));
  {
    const int fd = ::open(slow.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const size_t third = bytes.size() / 3;
    for (size_t part = 0; part < 3; ++part) {
      const size_t from = part * third;
      const size_t size = part == 2 ? bytes.size() - from : third;
      ASSERT_EQ(::write(fd, bytes.data() + from, size), static_cast<ssize_t>(size));
      if (part < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    }
    ::close(fd);
  }
  const std::string placed = Drop("page.tif", "placed.tif");
  const std::string deep = Drop("other.jpg", "new/deeper/deep.jpg");
  // A file the masks leave out is no image of the watch.
  scratch_.Write("in/notes.txt", "not an image");
  ASSERT_TRUE(Await([&] {
    return RecordsOf(slow) == 1 && RecordsOf(placed) == 1 && RecordsOf(deep) == 1;
  })) << Logs();

  EXPECT_EQ(ConvertedRecordsOf(slow), 1) << "the file was read before it was complete:\n" << Logs();
  for (const char* pdf : {"before.pdf", "slow.pdf", "placed.pdf", "new/deeper/deep.pdf"}) {
    ExpectSoundPdf(Pdf(pdf));
  }
  EXPECT_FALSE(fs::exists(Pdf("notes.pdf")));

  Stop(SIGTERM);
  EXPECT_EQ(watch_.ExitCode(), 143);
  const std::string qualified = ReadFile(logs_ + "处理日志_合格.txt");
  EXPECT_TRUE(qualified.starts_with("处理目录:" + in_ + "\r\n输出目录:" + out_ + "\r\n"))
      << qualified;
  EXPECT_NE(qualified.find(" 处理中断!已处理4个图像"), std::string::npos) << qualified;
  // The source files are as they were written.
  EXPECT_EQ(ReadFile(slow), bytes);
}

TEST_F(CliWatch, KilledAndStartedAgainItConvertsEveryFileExactlyOnce) {
  std::vector<std::string> sources;
  Start();
  for (int i = 0; i < 24; ++i) {
    sources.push_back(Drop(i % 2 == 0 ? "page.tif" : "colour.jpg",
                           "burst/" + std::to_string(i) + (i % 2 == 0 ? ".tif" : ".jpg")));
  }
  ASSERT_TRUE(Await([&] { return RecordsOf(sources[0]) + RecordsOf(sources[1]) > 0; })) << Logs();
  Stop(SIGKILL);
  // What arrives while no watch runs is converted by the next.
  for (int i = 0; i < 3; ++i) {
    sources.push_back(Drop("other.jpg", "meanwhile/" + std::to_string(i) + ".jpg"));
  }
  Start();
  ASSERT_TRUE(Await([&] {
    for (const std::string& source : sources) {
      if (RecordsOf(source) == 0) return false;
    }
    return true;
  })) << Logs();
  Stop(SIGTERM);

  // Once more: a file dropped after the start is converted after all that
  // was there; nothing there is converted again.
  Start();
  const std::string marker = Drop("other.jpg", "marker.jpg");
  ASSERT_TRUE(Await([&] { return RecordsOf(marker) == 1; })) << Logs();
  Stop(SIGTERM);
  for (const std::string& source : sources) {
    EXPECT_EQ(ConvertedRecordsOf(source), 1) << source << "\n" << Logs();
    EXPECT_EQ(RecordsOf(source), 1) << source;
  }
  EXPECT_NE(ReadFile(logs_ + "处理日志_合格.txt").find(" 处理中断!已处理28个图像"),
            std::string::npos)
      << Logs();
  for (int i = 0; i < 24; ++i) {
    ExpectSoundPdf(Pdf("burst/" + std::to_string(i) + ".pdf"));
  }
}

TEST_F(CliWatch, AReplacedFileIsConvertedAgainAndAFailedOneOnlyOnceItChanges) {
  const std::string image = Drop("colour.jpg", "scan.jpg");
  const std::string broken = in_ + "broken.jpg";
  fs::rename(scratch_.Write("staging/broken.jpg", "no image at all"), broken);
  Start();
  ASSERT_TRUE(Await([&] { return RecordsOf(image) == 1 && RecordsOf(broken) == 1; })) << Logs();
  EXPECT_EQ(ConvertedRecordsOf(broken), 0) << Logs();

  (void)Drop("other.jpg", "scan.jpg");
  ASSERT_TRUE(Await([&] { return RecordsOf(image) == 2; })) << Logs();
  const auto images = RunTool({"pdfimages", "-list", Pdf("scan.pdf")});
  EXPECT_NE(images.out.find("600   800"), std::string::npos) << images.out;

  // Started again, the failed file is not tried again while it stays as it is.
  Stop(SIGTERM);
  Start();
  const std::string marker = Drop("other.jpg", "marker.jpg");
  ASSERT_TRUE(Await([&] { return RecordsOf(marker) == 1; })) << Logs();
  EXPECT_EQ(RecordsOf(broken), 1) << Logs();

  // Made whole, it is.
  (void)Drop("colour.jpg", "broken.jpg");
  ASSERT_TRUE(Await([&] { return ConvertedRecordsOf(broken) == 1; })) << Logs();
  EXPECT_EQ(RecordsOf(broken), 2) << Logs();
  ExpectSoundPdf(Pdf("broken.pdf"));
}

TEST_F(CliWatch, BadEntriesGetTheRunsTreatmentAndTheWatchGoesOn) {
  // Once the file there before is done, the watch is watching.
  const std::string ready = Drop("other.jpg", "ready.jpg");
  Start();
  ASSERT_TRUE(Await([&] { return RecordsOf(ready) == 1; })) << Logs();
  // A named pipe is never opened.
  const std::string pipe = in_ + "pipe.jpg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  // A link to an image outside the tree is followed, as a run follows it.
  const std::string outside = scratch_.Path() + "outside.jpg";
  fs::copy_file(fixture_->File("colour.jpg"), outside);
  const std::string link = in_ + "link.jpg";
  fs::create_symlink(outside, link);
  // A name in a legacy encoding (GBK bytes of 测试).
  (void)Drop("other.jpg", "\xb2\xe2\xca\xd4.jpg");
  // Written, then removed before it was ever complete.
  const std::string vanished = in_ + "vanished.jpg";
  {
    const int fd = ::open(vanished.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "\xff\xd8\xff", 3), 3);
    ASSERT_EQ(::unlink(vanished.c_str()), 0);
    ::close(fd);
  }
  // A folder removed and made again.
  const std::string first = Drop("colour.jpg", "again/first.jpg");
  ASSERT_TRUE(Await([&] {
    return RecordsOf(pipe) == 1 && RecordsOf(link) == 1 && RecordsOf(first) == 1 &&
           RecordsOf(vanished) == 1 && Logs().find("\\xB2\\xE2\\xCA\\xD4.jpg") != std::string::npos;
  })) << Logs();
  fs::remove_all(in_ + "again");
  fs::create_directory(in_ + "again");
  const std::string second = Drop("other.jpg", "again/second.jpg");
  ASSERT_TRUE(Await([&] { return RecordsOf(second) == 1; })) << Logs();
  EXPECT_TRUE(watch_.Running());

  const std::string logs = Logs();
  EXPECT_NE(logs.find("图像信息获取失败!" + pipe + " (是一个命名管道,不是图像文件)"),
            std::string::npos)
      << logs;
  EXPECT_NE(logs.find("文件不存在!" + vanished), std::string::npos) << logs;
  EXPECT_EQ(ConvertedRecordsOf(link), 1) << logs;
  EXPECT_NE(logs.find("原图像:" + in_ + "\\xB2\\xE2\\xCA\\xD4.jpg\r\n"), std::string::npos) << logs;
  ExpectSoundPdf(Pdf("link.pdf"));
  ExpectSoundPdf(Pdf("\xb2\xe2\xca\xd4.pdf"));
  ExpectSoundPdf(Pdf("again/second.pdf"));
  // The sources are untouched.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(outside), ReadFile(fixture_->File("colour.jpg")));
  Stop(SIGTERM);
}

// A FUSE mount (bindfs) of a folder reports no change made in the folder
// below it, as a network share reports none made by other machines: the
// watch says so once and searches the tree instead.
TEST_F(CliWatch, WhereTheFileSystemReportsNoChangesTheTreeIsSearched) {
  PIXDOC_REQUIRE_TOOLS("bindfs", "fusermount");
  const std::string below = scratch_.MakeFolder("below");
  const std::string mounted = in_ + "share";
  fs::create_directory(mounted);
  if (RunTool({"bindfs", below, mounted}).status != 0) {
    GTEST_SKIP() << "bindfs cannot mount here (no FUSE for this user)";
  }
  // The watch ends before the mount goes, whatever the test came to.
  struct Unmount {
    pixdoc::os::ChildProcess& watch;
    std::string path;
    ~Unmount() {
      if (watch.Running()) watch.Kill();
      (void)RunTool({"fusermount", "-u", path});
    }
  } unmount{watch_, mounted};
  in_ = mounted + "/";
  Start();
  // Written below the mount: no event reaches the watch.
  fs::copy_file(fixture_->File("colour.jpg"), below + "remote.jpg");
  fs::copy_file(fixture_->File("other.jpg"), below + "late.jpg");
  ASSERT_TRUE(Await([&] {
    return RecordsOf(in_ + "remote.jpg") == 1 && RecordsOf(in_ + "late.jpg") == 1;
  })) << Logs();
  Stop(SIGTERM);
  const std::string notice = "目录所在的文件系统不报告变化,改为每1秒检索一次:" + in_ + "\r\n";
  const std::string qualified = ReadFile(logs_ + "处理日志_合格.txt");
  ASSERT_NE(qualified.find(notice), std::string::npos) << qualified;
  EXPECT_EQ(qualified.find(notice), qualified.rfind(notice)) << "said more than once";
  ExpectSoundPdf(Pdf("remote.pdf"));
}

TEST_F(CliWatch, AFolderOfOnePdfIsMadeWhenQuietAndMadeAgainWhenImagesAreAdded) {
  (void)Drop("colour.jpg", "reg/p1.jpg");
  (void)Drop("other.jpg", "reg/p2.jpg");
  Start({"--pdf-per-folder"});
  const std::string folder = in_ + "reg";
  ASSERT_TRUE(Await([&] { return LinesOf("原图像:" + folder + " 图像数:2") == 1; })) << Logs();
  (void)Drop("page.tif", "reg/p3.tif");
  ASSERT_TRUE(Await([&] { return LinesOf("原图像:" + folder + " 图像数:3") == 1; })) << Logs();
  const std::string pdf = Pdf("reg.pdf");
  ExpectSoundPdf(pdf);
  EXPECT_EQ(RunTool({"qpdf", "--show-npages", pdf}).out, "3\n");
  const std::string outlines = RunTool({"qpdf", "--json", "--json-key=outlines", pdf}).out;
  for (const char* title : {"\"p1.jpg\"", "\"p2.jpg\"", "\"p3.tif\""}) {
    EXPECT_NE(outlines.find(title), std::string::npos) << outlines;
  }

  // Started again, the folder as it is is not made again.
  Stop(SIGTERM);
  Start({"--pdf-per-folder"});
  (void)Drop("other.jpg", "marker/m.jpg");
  ASSERT_TRUE(Await([&] { return LinesOf("原图像:" + in_ + "marker 图像数:1") == 1; })) << Logs();
  Stop(SIGTERM);
  EXPECT_EQ(LinesOf("原图像:" + folder + " 图像数:2") + LinesOf("原图像:" + folder + " 图像数:3"), 2)
      << Logs();
}

}  // namespace
