// The run driver with a recording front end and a converter that qualifies,
// disqualifies or raises by the image's name: the logs, the counts, the
// closing steps and the saved files, without converting anything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os/message_pump.h"
#include "src/image/image_log.h"
#include "src/run/run_driver.h"
#include "src/run/run_journal.h"
#include "src/run/run_lock.h"
#include "src/run/run_output_path.h"
#include "src/run/run_output_plan.h"
#include "src/util/error.h"
#include "src/util/log_text.h"
#include "src/util/temp_files.h"
#include "src/util/text_files.h"
#include "tests/support/error_message.h"
#include "tests/support/file_contents.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/small_disk.h"
#include "tests/support/unprivileged.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

const std::string kHeaderTail = ".* * * * * * * * * * ";

struct RecordingFrontEnd : RunFrontEnd {
  std::vector<std::string> logs[2];
  std::vector<std::string> statusTexts;
  std::vector<int> progressPositions;
  int progressMax = -1;
  std::vector<int> tabs;
  std::vector<std::string> messages;
  std::string masks = " *.jpg,*.tif ";
  int settingsReads = 0;
  bool twoLayer = false;

  static size_t Index(RunLog log) { return log == RunLog::Qualified ? 0 : 1; }
  void ClearLog(RunLog log) override { logs[Index(log)].clear(); }
  void AppendLog(RunLog log, const std::string& line) override {
    logs[Index(log)].push_back(line);
  }
  std::vector<std::string> LogLines(RunLog log) const override { return logs[Index(log)]; }
  void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
  std::string IdleStatusText() const override { return "就绪"; }
  void SetProgressMax(int maximum) override { progressMax = maximum; }
  void SetProgressPosition(int position) override { progressPositions.push_back(position); }
  void SelectTab(int index) override { tabs.push_back(index); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  ConversionSettings ReadSettings() override {
    ConversionSettings settings;
    settings.ColourFactor = ++settingsReads;  // tells the conversions apart
    settings.TwoLayer = twoLayer;
    return settings;
  }
  std::string MaskListText() const override { return masks; }
};

struct Call {
  std::string source;
  std::string output;
  int colourFactor;
};

// Names decide the outcome: "bad" raises, "big" is unqualified, "half" logs
// two lines and then raises, anything else is qualified.
struct FakeConverter {
  std::vector<Call>* calls;
  bool operator()(const std::string&, const std::string&, const std::string& source,
                  const std::string& output, const ConversionSettings& settings,
                  ImageLog& log) const {
    calls->push_back({source, output, settings.ColourFactor});
    const std::string name = fs::path(source).filename().string();
    if (name.find("half") != std::string::npos) {
      log.push_back("written before the failure");
      throw Error("图像保存失败!/tmp/x.jp2");
    }
    if (name.find("bad") != std::string::npos) throw Error("图像加载失败!" + source);
    for (int i = 1; i <= 7; ++i) log.push_back(name + " line " + std::to_string(i));
    return name.find("big") == std::string::npos;
  }
};

// The temporary folder and an environment variable for one test.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const std::string& folder) { SetTempFolder(folder); }
  ~ScopedTempFolder() { SetTempFolder(""); }
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
};

std::string MaskTimestamp(const std::string& line) {
  static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
  return std::regex_replace(line, stamp, "TS ");
}

std::vector<std::string> Masked(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(MaskTimestamp(line));
  return out;
}

void Touch(const fs::path& path, size_t size = 10) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

class RunDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::path(scratch_.Path()).parent_path();
    fs::create_directories(base_ / "in");
    fs::create_directories(base_ / "logs");
    root_ = (base_ / "in").string() + "/";
    out_ = (base_ / "out").string() + "/";
    options_.logFolder = (base_ / "logs").string() + "/";
    options_.converter = FakeConverter{&calls_};
  }

  RunResult RunFolder() { return RunConversion(frontEnd_, false, root_, out_, options_); }

  // The converted images in the order of the run, as header lines would number them.
  int IndexOf(const std::string& name) const {
    for (size_t i = 0; i < calls_.size(); ++i) {
      if (fs::path(calls_[i].source).filename() == name) return static_cast<int>(i) + 1;
    }
    return -1;
  }

  testing::ScratchFolder scratch_;
  fs::path base_;
  std::string root_;
  std::string out_;
  RunOptions options_;
  std::vector<Call> calls_;
  RecordingFrontEnd frontEnd_;
};

TEST_F(RunDriverTest, FolderRunLogsEveryOutcomeAndSavesBothLogs) {
  Touch(base_ / "in/good.jpg");
  Touch(base_ / "in/x/y/big.tif", 1234);
  Touch(base_ / "in/bad.JPG", 777);
  Touch(base_ / "in/notes.txt");
  Touch(base_ / "in/scan.jpeg");

  const RunResult result = RunFolder();

  ASSERT_EQ(calls_.size(), 3u);
  EXPECT_EQ(result.counts.images, 3);
  EXPECT_EQ(result.counts.failed, 1);
  EXPECT_EQ(result.counts.unqualified, 1);
  EXPECT_EQ(result.summarySuffix, "其中有1个错误,其中有1个不合格");

  const int good = IndexOf("good.jpg"), big = IndexOf("big.tif"), bad = IndexOf("bad.JPG");
  std::vector<std::string> qualified = {"处理目录:" + root_, "输出目录:" + out_, "共3个图像",
                                        "TS " + std::to_string(good) + kHeaderTail};
  for (int i = 1; i <= 7; ++i) qualified.push_back("good.jpg line " + std::to_string(i));
  qualified.push_back("TS 处理完毕!其中有1个错误,其中有1个不合格");
  EXPECT_EQ(Masked(frontEnd_.logs[0]), qualified);

  std::vector<std::string> bigLines = {"TS " + std::to_string(big) + kHeaderTail};
  for (int i = 1; i <= 7; ++i) bigLines.push_back("big.tif line " + std::to_string(i));
  const std::vector<std::string> badLines = {
      "TS " + std::to_string(bad) + kHeaderTail,
      "图像加载失败!" + root_ + "bad.JPG " + root_ + "bad.JPG 大小:777", "----------"};
  std::vector<std::string> unqualified = big < bad ? bigLines : badLines;
  const std::vector<std::string>& later = big < bad ? badLines : bigLines;
  unqualified.insert(unqualified.end(), later.begin(), later.end());
  EXPECT_EQ(Masked(frontEnd_.logs[1]), unqualified);

  // The PDFs mirror the tree below the root.
  for (const Call& call : calls_) {
    const std::string relative = call.source.substr(root_.size());
    EXPECT_EQ(call.output, out_ + fs::path(relative).replace_extension(".pdf").string());
  }

  EXPECT_EQ(frontEnd_.messages, std::vector<std::string>{"处理完毕!其中有1个错误,其中有1个不合格"});
  EXPECT_EQ(frontEnd_.tabs, (std::vector<int>{kQualifiedTab, kUnqualifiedTab}));
  EXPECT_EQ(frontEnd_.progressMax, 3);
  EXPECT_EQ(frontEnd_.progressPositions, (std::vector<int>{0, 1, 2, 3, 0}));
  ASSERT_FALSE(frontEnd_.statusTexts.empty());
  EXPECT_EQ(frontEnd_.statusTexts.front(), "正在检索目录,请稍等......" + root_);
  EXPECT_EQ(frontEnd_.statusTexts.back(), "就绪");

  // The saved files hold exactly the logs' lines, CR LF ended, no mark.
  auto fileText = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
  };
  EXPECT_EQ(result.logs.qualifiedPath, options_.logFolder + "处理日志_合格.txt");
  EXPECT_EQ(result.logs.unqualifiedPath, options_.logFolder + "处理日志_不合格.txt");
  EXPECT_EQ(testing::ReadFile(result.logs.qualifiedPath), fileText(frontEnd_.logs[0]));
  EXPECT_EQ(testing::ReadFile(result.logs.unqualifiedPath), fileText(frontEnd_.logs[1]));
}

TEST_F(RunDriverTest, SummarySuffixAndTabFollowTheCounts) {
  struct Case {
    std::vector<std::string> names;
    std::string suffix;
    int tab;
  };
  const Case cases[] = {
      {{"a.jpg", "b.tif"}, "", kQualifiedTab},
      {{"bad1.jpg", "bad2.tif"}, "其中有2个错误", kUnqualifiedTab},
      {{"big.jpg", "ok.jpg"}, "其中有1个不合格", kUnqualifiedTab},
      {{"bad1.jpg", "bad2.tif", "big.jpg", "ok.tif"}, "其中有2个错误,其中有1个不合格",
       kUnqualifiedTab},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    fs::remove_all(base_ / "in");
    for (const auto& name : c.names) Touch(base_ / "in" / name);
    calls_.clear();
    frontEnd_ = RecordingFrontEnd{};
    const RunResult result = RunFolder();
    EXPECT_EQ(result.summarySuffix, c.suffix);
    EXPECT_EQ(MaskTimestamp(frontEnd_.logs[0].back()), "TS 处理完毕!" + c.suffix);
    EXPECT_EQ(frontEnd_.messages.back(), "处理完毕!" + c.suffix);
    EXPECT_EQ(frontEnd_.tabs.back(), c.tab);
  }
}

// A log folder on a full disk: the summary is still shown, then each log
// that could not be saved, by name and with the system's reason.
TEST_F(RunDriverTest, AFullLogDiskStillShowsTheSummaryAndNamesTheLog) {
  const std::string logs = (base_ / "full-logs").string() + "/";
  testing::SmallDisk disk(logs, "16k");
  if (!disk.Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here: " << disk.Reason();
  testing::WriteFile(logs + "filler", std::string(16 * 1024, 'x'));
  Touch(base_ / "in/a.jpg");
  Touch(base_ / "in/bad1.jpg");  // so the unqualified log has lines to save too
  options_.logFolder = logs;
  const RunResult result = RunFolder();
  EXPECT_FALSE(result.logs.failures.empty());
  EXPECT_EQ(result.logs.qualifiedPath, "");
  EXPECT_EQ(result.logs.unqualifiedPath, "");
  const std::vector<std::string> expected = {
      "处理完毕!其中有1个错误", "日志保存失败!" + logs + "处理日志_合格.txt,No space left on device",
      "日志保存失败!" + logs + "处理日志_不合格.txt,No space left on device"};
  EXPECT_EQ(frontEnd_.messages, expected);
}

TEST_F(RunDriverTest, EmptyFolderSaysSoAndClosesNormally) {
  Touch(base_ / "in/readme.txt");
  const RunResult result = RunFolder();
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(result.counts.images, 0);
  EXPECT_EQ(frontEnd_.messages,
            (std::vector<std::string>{"图像个数为0,请检查!" + root_, "处理完毕!"}));
  EXPECT_EQ(Masked(frontEnd_.logs[0]),
            (std::vector<std::string>{"处理目录:" + root_, "输出目录:" + out_, "共0个图像",
                                      "TS 处理完毕!"}));
  EXPECT_TRUE(frontEnd_.logs[1].empty());
  EXPECT_EQ(testing::ReadFile(result.logs.unqualifiedPath), "");
  EXPECT_EQ(frontEnd_.tabs.back(), kQualifiedTab);
  EXPECT_EQ(frontEnd_.statusTexts.back(), "就绪");
  EXPECT_EQ(frontEnd_.progressPositions.back(), 0);
}

TEST_F(RunDriverTest, SingleImageGoesStraightIntoTheOutputFolder) {
  Touch(base_ / "in/deep/b.jpg");
  const std::string image = root_ + "deep/b.jpg";
  const RunResult result = RunConversion(frontEnd_, true, image, out_, options_);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].output, out_ + "b.pdf");
  EXPECT_EQ(result.counts.images, 1);
  EXPECT_EQ(frontEnd_.logs[0][0], "处理文件:" + image);
  EXPECT_EQ(frontEnd_.logs[0][2], "共1个图像");
}

TEST_F(RunDriverTest, VanishedSourceIsLoggedWithSizeZeroAndPartialLogDropped) {
  const std::string gone = root_ + "bad_gone.jpg";
  RunConversion(frontEnd_, true, gone, out_, options_);
  EXPECT_EQ(Masked(frontEnd_.logs[1]),
            (std::vector<std::string>{"TS 1" + kHeaderTail,
                                      "图像加载失败!" + gone + " " + gone + " 大小:0",
                                      "----------"}));

  Touch(base_ / "in/half.jpg", 5);
  frontEnd_ = RecordingFrontEnd{};
  RunConversion(frontEnd_, true, root_ + "half.jpg", out_, options_);
  EXPECT_EQ(Masked(frontEnd_.logs[1]),
            (std::vector<std::string>{"TS 1" + kHeaderTail,
                                      "图像保存失败!/tmp/x.jp2 " + root_ + "half.jpg 大小:5",
                                      "----------"}));
}

TEST_F(RunDriverTest, SettingsAreReadAgainForEveryImage) {
  for (const char* name : {"a.jpg", "b.jpg", "c.tif"}) Touch(base_ / "in" / name);
  RunFolder();
  ASSERT_EQ(calls_.size(), 3u);
  EXPECT_EQ(calls_[1].colourFactor, calls_[0].colourFactor + 1);
  EXPECT_EQ(calls_[2].colourFactor, calls_[1].colourFactor + 1);
}

// A two-layer run starts only when recognition works. Here the helper runs
// but never answers, so the check fails: the message, with how the helper
// ended, is shown and nothing else happens, not even the emptying of the
// logs.
TEST_F(RunDriverTest, TwoLayerRunWhoseOcrCheckFailsDoesNothingElse) {
  Touch(base_ / "in/a.jpg");
  const ScopedTempFolder temp(scratch_.File("temp"));
  frontEnd_.twoLayer = true;
  frontEnd_.logs[0] = {"an earlier run's line"};
  options_.ocrHelperPath = "/bin/false";

  const RunResult result = RunFolder();

  EXPECT_TRUE(result.ocrEnvironmentFailed);
  EXPECT_EQ(frontEnd_.messages, std::vector<std::string>{"OCR环境检查失败!退出码:1"});
  EXPECT_EQ(frontEnd_.logs[0], std::vector<std::string>{"an earlier run's line"});
  EXPECT_TRUE(frontEnd_.logs[1].empty());
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(frontEnd_.tabs.empty());
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_TRUE(fs::is_empty(options_.logFolder));
}

TEST_F(RunDriverTest, ConverterThatThrowsSomethingElseStillCountsAsAnError) {
  Touch(base_ / "in/a.jpg", 3);
  options_.converter = [](auto&&...) -> bool { throw 42; };
  const RunResult result = RunFolder();
  EXPECT_EQ(result.counts.failed, 1);
  EXPECT_EQ(frontEnd_.logs[1][1], "未知错误! " + root_ + "a.jpg 大小:3");
}

// A log folder that is gone: the run still closes, the summary is shown and
// then each log that could not be saved, with the system's reason.
TEST_F(RunDriverTest, LogThatCannotBeSavedIsNamedAfterTheSummary) {
  Touch(base_ / "in/a.jpg");
  options_.logFolder = (base_ / "no/such/folder").string() + "/";
  const RunResult result = RunFolder();
  EXPECT_FALSE(result.logs.failures.empty());
  EXPECT_EQ(MaskTimestamp(frontEnd_.logs[0].back()), "TS 处理完毕!");
  const std::vector<std::string> expected = {
      "处理完毕!",
      "日志保存失败!" + options_.logFolder + "处理日志_合格.txt,No such file or directory",
      "日志保存失败!" + options_.logFolder + "处理日志_不合格.txt,No such file or directory"};
  EXPECT_EQ(frontEnd_.messages, expected);
}

TEST_F(RunDriverTest, FolderWithoutClosingSeparatorIsTakenAsTheFolder) {
  Touch(base_ / "in/sub/a.jpg");
  std::string input = root_.substr(0, root_.size() - 1);
  std::string output = out_.substr(0, out_.size() - 1);
  RunConversion(frontEnd_, false, input, output, options_);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].output, out_ + "sub/a.pdf");
  EXPECT_EQ(frontEnd_.logs[0][0], "处理目录:" + root_);
}

// The lines of a saved log file, split at its CR LF line ends.
std::vector<std::string> FileLines(const std::string& path) {
  const std::string text = testing::ReadFile(path);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

// Each saved line is one entry: no CR, LF or other control byte inside,
// valid UTF-8, and no line that only a conversion may write.
void ExpectOneLinePerEntry(const std::string& path, const std::vector<std::string>& entries) {
  const std::vector<std::string> lines = FileLines(path);
  EXPECT_EQ(lines, entries) << path;
  for (const std::string& line : lines) {
    for (unsigned char c : line) EXPECT_FALSE(c < 0x20 || c == 0x7F) << line;
    EXPECT_EQ(SanitizeUtf8(line), line);
  }
}

// A name may hold CR LF, escape sequences and bytes that are not UTF-8; a
// message may hold "\r\n" before its path. Neither can break a log line in
// two or forge a verdict line, and the escaped line gives the text back.
TEST_F(RunDriverTest, NamesAndMessagesStayOnOneLogLine) {
  const std::string forged = "big\r\n处理结果:合格\r\n.jpg";
  const std::string control = "bad\x1b[2J\xff.tif";
  const std::string locked = "locked\n.jpg";
  Touch(base_ / "in" / forged);
  Touch(base_ / "in" / control, 4);
  Touch(base_ / "in" / locked, 5);
  options_.converter = [this](const std::string& encoder, const std::string& helper,
                              const std::string& source, const std::string& output,
                              const ConversionSettings& settings, ImageLog& log) {
    if (source.find("locked") != std::string::npos) {
      calls_.push_back({source, output, 0});
      throw Error("文件删除失败\r\n" + output);
    }
    return FakeConverter{&calls_}(encoder, helper, source, output, settings, log);
  };

  const RunResult result = RunFolder();
  ASSERT_EQ(result.counts.images, 3);
  EXPECT_EQ(result.counts.failed, 2);
  EXPECT_EQ(result.counts.unqualified, 1);

  ExpectOneLinePerEntry(result.logs.qualifiedPath, frontEnd_.logs[0]);
  ExpectOneLinePerEntry(result.logs.unqualifiedPath, frontEnd_.logs[1]);
  // Header and seven lines of the unqualified image, three lines per error.
  EXPECT_EQ(frontEnd_.logs[1].size(), 8u + 3u + 3u);
  for (const std::string& line : frontEnd_.logs[1]) EXPECT_NE(line, "处理结果:合格");

  const std::string forgedLine = EscapeLogText(forged) + " line 1";
  EXPECT_EQ(forgedLine, "big\\r\\n处理结果:合格\\r\\n.jpg line 1");
  EXPECT_NE(std::find(frontEnd_.logs[1].begin(), frontEnd_.logs[1].end(), forgedLine),
            frontEnd_.logs[1].end());

  const std::string controlError = "图像加载失败!" + root_ + control + " " + root_ + control + " 大小:4";
  const std::string lockedError =
      "文件删除失败\r\n" + out_ + "locked\n.pdf " + root_ + locked + " 大小:5";
  std::vector<std::string> errors;
  for (const std::string& line : frontEnd_.logs[1]) {
    if (line.find(" 大小:") != std::string::npos) errors.push_back(UnescapeLogText(line));
  }
  std::sort(errors.begin(), errors.end());
  std::vector<std::string> expected = {controlError, lockedError};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(errors, expected);
}

// The same with the real conversion: a source whose name holds CR LF and a
// verdict gives one line per entry in both saved logs.
TEST_F(RunDriverTest, RealConversionOfAForgingNameKeepsOneLinePerEntry) {
  ScopedTempFolder temp((base_ / "temp").string());
  ScopedEnv home("QHSOFT_HOME", (base_ / "home").string());
  const std::string name = "p\r\n处理结果:合格\r\n\x1b[31m.pgm";
  {
    std::ofstream pgm(base_ / "in" / name, std::ios::binary);
    pgm << "P5\n8 8\n255\n" << std::string(64, '\x80');
  }
  options_.converter = nullptr;
  frontEnd_.masks = "*.pgm";
  const RunResult result = RunFolder();
  ASSERT_EQ(result.counts.images, 1);
  ASSERT_EQ(result.counts.failed, 0) << frontEnd_.logs[1].at(1);
  // A tiny source makes a larger PDF: the image is unqualified.
  ASSERT_EQ(result.counts.unqualified, 1);
  ExpectOneLinePerEntry(result.logs.qualifiedPath, frontEnd_.logs[0]);
  ExpectOneLinePerEntry(result.logs.unqualifiedPath, frontEnd_.logs[1]);
  ASSERT_EQ(frontEnd_.logs[1].size(), 8u);
  EXPECT_EQ(std::count(frontEnd_.logs[1].begin(), frontEnd_.logs[1].end(), "处理结果:不合格"), 1);
  EXPECT_EQ(std::count(frontEnd_.logs[1].begin(), frontEnd_.logs[1].end(), "处理结果:合格"), 0);
  bool nameShown = false;
  for (const std::string& line : frontEnd_.logs[1]) {
    nameShown = nameShown || line.find(EscapeLogText(name)) != std::string::npos;
  }
  EXPECT_TRUE(nameShown);
}

// Images that map to one PDF keep the rule (the later one wins), but the run
// says so before converting, naming both, after the image count.
TEST_F(RunDriverTest, ImagesThatShareAPdfAreWarnedOfNamingBoth) {
  Touch(base_ / "in/a.jpg");
  Touch(base_ / "in/a.tif");
  Touch(base_ / "in/ b.jpg");  // file names are trimmed, so this is b.pdf too
  Touch(base_ / "in/b.jpg");
  Touch(base_ / "in/ c/c.jpg");  // folder names are not: " c/c.pdf"
  Touch(base_ / "in/c/c.jpg");
  const RunResult result = RunFolder();
  ASSERT_EQ(calls_.size(), 6u);
  EXPECT_EQ(result.counts.failed, 0);
  std::vector<std::string> expected;
  for (const char* pdf : {"a.pdf", "b.pdf"}) {
    std::vector<std::string> sources;
    for (const Call& call : calls_) {
      if (call.output == out_ + pdf) sources.push_back(call.source);
    }
    ASSERT_EQ(sources.size(), 2u) << pdf;
    expected.push_back(std::string(kSharedPdfWarning) + out_ + pdf + " 前者:" + sources[0] +
                       " 后者:" + sources[1]);
  }
  std::vector<std::string> warnings(frontEnd_.logs[0].begin() + 3, frontEnd_.logs[0].begin() + 5);
  std::sort(warnings.begin(), warnings.end());
  EXPECT_EQ(warnings, expected);
  EXPECT_EQ(frontEnd_.logs[0][2], "共6个图像");
  EXPECT_TRUE(frontEnd_.logs[0][5].ends_with(kHeaderTail)) << frontEnd_.logs[0][5];
}

// A run into its own folder with masks that take PDFs: no image is replaced
// by another image's PDF, or by its own.
TEST_F(RunDriverTest, APdfPathThatIsAnImageOfTheRunIsRefused) {
  Touch(base_ / "in/scan.pdf", 7);  // a picture named .pdf: its PDF path is itself
  Touch(base_ / "in/a.jpg", 8);     // its PDF would replace the image a.pdf
  Touch(base_ / "in/a.pdf", 9);
  Touch(base_ / "in/fine.jpg");
  frontEnd_.masks = "*.pdf,*.jpg";
  const RunResult result = RunConversion(frontEnd_, false, root_, root_, options_);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].source, root_ + "fine.jpg");
  EXPECT_EQ(result.counts.failed, 3);
  std::vector<std::string> errors;
  for (const std::string& line : frontEnd_.logs[1]) {
    if (line.find(" 大小:") != std::string::npos) errors.push_back(line);
  }
  std::sort(errors.begin(), errors.end());
  std::vector<std::string> expected;
  for (const auto& [name, size] : {std::pair{"scan", "7"}, {"a", "9"}})
    expected.push_back(std::string(kOutputIsSource) + root_ + name + ".pdf " + root_ + name +
                       ".pdf 大小:" + size);
  expected.push_back(std::string(kOutputIsSource) + root_ + "a.pdf " + root_ + "a.jpg 大小:8");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(errors, expected);
  // The run's lock is gone and was never taken for an image.
  EXPECT_FALSE(fs::exists(root_ + kRunLockName));
}

// The i-th conversion of the run (0-based) does what plan[i] says: 'q'
// qualified, 'u' unqualified, 'f' fails; the capitals first mark the
// application as ending (as a SIGINT does), then do the same.
struct PlannedConverter {
  std::string plan;
  std::vector<std::string>* converted;
  bool operator()(const std::string&, const std::string&, const std::string& source,
                  const std::string&, const ConversionSettings&, ImageLog& log) const {
    const char step = plan.at(converted->size());
    converted->push_back(source);
    if (std::isupper(static_cast<unsigned char>(step))) os::SetTerminating(true);
    const char outcome = static_cast<char>(std::tolower(static_cast<unsigned char>(step)));
    if (outcome == 'f') throw Error("JBIG2编码失败!程序退出,已停止等待");
    log.push_back("converted " + fs::path(source).filename().string());
    return outcome == 'q';
  }
};

class ClearTerminatingAtEnd {
 public:
  ClearTerminatingAtEnd() = default;
  ~ClearTerminatingAtEnd() { os::SetTerminating(false); }
  ClearTerminatingAtEnd(const ClearTerminatingAtEnd&) = delete;
  ClearTerminatingAtEnd& operator=(const ClearTerminatingAtEnd&) = delete;
};

TEST_F(RunDriverTest, AnInterruptedRunStopsBeforeTheNextImageAndSaysSo) {
  struct Case {
    const char* name;
    std::string plan;
    size_t converted;  // conversions started
    int done;
    std::vector<std::string> unqualifiedLog;
    std::string summary;
  };
  const std::vector<std::string> none;
  const Case cases[] = {
      {"the image in hand finishes and counts", "qQqq", 2, 2, none, "处理中断!已处理2个图像"},
      {"the image in hand fails and is dropped", "qFqq", 2, 1, none, "处理中断!已处理1个图像"},
      {"the counts of the images done follow", "uFqq", 2, 1,
       {"TS 1.*", "converted"}, "处理中断!已处理1个图像,其中有1个不合格"},
      {"the last image", "fqqQ", 4, 4,
       {"TS 1.*", "JBIG2编码失败!程序退出,已停止等待", "----------"},
       "处理完毕!其中有1个错误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTerminatingAtEnd clear;
    fs::remove_all(base_ / "in");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) Touch(base_ / "in" / name);
    frontEnd_ = RecordingFrontEnd{};
    std::vector<std::string> converted;
    options_.converter = PlannedConverter{c.plan, &converted};

    const RunResult result = RunFolder();
    os::SetTerminating(false);

    EXPECT_EQ(converted.size(), c.converted);
    EXPECT_EQ(result.counts.images, 4);
    EXPECT_EQ(result.counts.done, c.done);
    EXPECT_EQ(result.interrupted, c.summary.starts_with("处理中断!"));
    // What a dropped image logged is not shown; the rest is logged as usual.
    std::vector<std::string> unqualified;
    for (const std::string& line : Masked(frontEnd_.logs[1])) {
      // Image names and sizes follow the file system's order: cut off.
      unqualified.push_back(line.substr(0, line.find(' ', line.starts_with("TS ") ? 3 : 0)));
    }
    EXPECT_EQ(unqualified, c.unqualifiedLog);
    EXPECT_EQ(MaskTimestamp(frontEnd_.logs[0].back()), "TS " + c.summary);
    EXPECT_EQ(frontEnd_.messages, std::vector<std::string>{c.summary});
    // Both logs are saved, holding what was shown.
    EXPECT_EQ(testing::ReadFile(result.logs.qualifiedPath).ends_with(frontEnd_.logs[0].back() + "\r\n"),
              true);
    EXPECT_TRUE(fs::exists(result.logs.unqualifiedPath));
    EXPECT_EQ(frontEnd_.statusTexts.back(), "就绪");
  }
}

TEST_F(RunDriverTest, AnInterruptedSearchConvertsNothingAndCountsNothing) {
  ClearTerminatingAtEnd clear;
  Touch(base_ / "in/a.jpg");
  os::SetTerminating(true);
  const RunResult result = RunFolder();
  os::SetTerminating(false);
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(result.interrupted);
  EXPECT_EQ(Masked(frontEnd_.logs[0]),
            (std::vector<std::string>{"处理目录:" + root_, "输出目录:" + out_,
                                      "TS 处理中断!已处理0个图像"}));
  EXPECT_EQ(frontEnd_.messages, std::vector<std::string>{"处理中断!已处理0个图像"});
}

// A locked sub-folder is an error of the run; the rest of the tree is
// converted. Read as a user whom the folder's mode binds.
TEST_F(RunDriverTest, AnUnreadableFolderIsACountedErrorOfTheRun) {
  if (const std::string why = testing::WhyPermissionsCannotBite(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  Touch(base_ / "in/a.jpg");
  Touch(base_ / "in/locked/b.jpg");
  fs::permissions(base_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  testing::GiveToUnprivileged(base_);
  fs::permissions(base_ / "in/locked", fs::perms::none);

  const std::string denied = std::generic_category().message(EACCES);
  const int status = testing::RunUnprivileged([&] {
    const RunResult result = RunFolder();
    const std::vector<std::string> unqualified = {
        "TS 目录读取失败!" + root_ + "locked/ " + denied, "----------"};
    int failures = 0;
    auto expect = [&failures](bool ok, const std::string& what) {
      if (!ok) {
        ++failures;
        std::fprintf(stderr, "not so: %s\n", what.c_str());
      }
    };
    expect(calls_.size() == 1 && calls_[0].source == root_ + "a.jpg", "a.jpg alone converted");
    expect(result.counts.images == 1 && result.counts.failed == 0, "one image, no failed image");
    expect(result.counts.unreadableFolders == 1 && result.counts.Errors() == 1, "one error");
    expect(Masked(frontEnd_.logs[1]) == unqualified, "the unqualified log names the folder");
    expect(MaskTimestamp(frontEnd_.logs[0].back()) == "TS 处理完毕!其中有1个错误", "summary");
    expect(frontEnd_.tabs.back() == kUnqualifiedTab, "the unqualified tab is shown");
    expect(testing::ReadFile(result.logs.unqualifiedPath).find("目录读取失败!" + root_ + "locked/ ") !=
               std::string::npos,
           "the saved log names the folder");
    return failures;
  });
  fs::permissions(base_ / "in/locked", fs::perms::owner_all);
  EXPECT_EQ(status, 0);
}

TEST(RunOutputPath, RootIsReplacedAtTheStartOnly) {
  struct Case {
    const char* image;
    const char* root;
    const char* output;
    const char* expected;
  };
  const Case cases[] = {
      {"/scan/2019/a.tif", "/scan/", "/pdf/", "/pdf/2019/a.pdf"},
      {"/scan/a.b.jpg", "/scan/", "/pdf/", "/pdf/a.b.pdf"},
      {"/Scan/x/a.tif", "/scan/", "/out/", "/out/x/a.pdf"},
      // The root is found at the start whatever its letter case, so a
      // deeper folder of the same text keeps its name here too.
      {"/Scan/x/scan/a.tif", "/scan/", "/out/", "/out/x/scan/a.pdf"},
      {"/SCAN/s/SCAN/a.tif", "/scan/", "/o/", "/o/s/SCAN/a.pdf"},
      // A deeper folder repeating the root's text keeps its name; replacing
      // it too would send /s/s/a.tif and /s/o/a.tif to the same PDF.
      {"/s/s/a.tif", "/s/", "/o/", "/o/s/a.pdf"},
      {"/s/o/a.tif", "/s/", "/o/", "/o/o/a.pdf"},
      {"/data/2019/data/a.tif", "/data/", "/out/", "/out/2019/data/a.pdf"},
      {"/in/noext", "/in/", "/out/", "/out/noext.pdf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutputPdfPath(c.image, c.root, c.output), c.expected) << c.image;
  }
}

// A front end whose settings stay as set, as the command line's do.
struct FixedSettingsFrontEnd : RecordingFrontEnd {
  ConversionSettings settings;
  ConversionSettings ReadSettings() override { return settings; }
};

// The i-th conversion does what plan[i] says ('q', 'u', 'f'; a capital first
// marks the application as ending) and writes the PDF it reports on.
struct WritingConverter {
  std::string plan;
  std::vector<std::string>* converted;
  bool operator()(const std::string&, const std::string&, const std::string& source,
                  const std::string& output, const ConversionSettings&, ImageLog& log) const {
    const char step = plan.at(converted->size());
    converted->push_back(fs::path(source).filename().string());
    if (std::isupper(static_cast<unsigned char>(step))) os::SetTerminating(true);
    const char outcome = static_cast<char>(std::tolower(static_cast<unsigned char>(step)));
    if (outcome == 'f') throw Error("图像加载失败!" + source);
    WritePdf(output, outcome == 'q');
    AppendImageLog(log, {.sourcePath = source, .width = 10, .height = 10, .resolution = 300,
                         .verticalResolution = 300, .colourDescription = "黑白二值",
                         .sourceSize = fs::file_size(source), .outputPath = output,
                         .outputSize = fs::file_size(output), .qualified = outcome == 'q'});
    return outcome == 'q';
  }
  // A small file that ends as a PDF ends: not larger than a source of 10
  // bytes when `small`, larger otherwise.
  static void WritePdf(const std::string& path, bool small) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << (small ? "%%EOF\n" : "%PDF-1.4\n%%EOF\n");
  }
};

// An interrupted run keeps its journal; resumed, only the images without a
// record are converted and the logs are those of an uninterrupted run.
TEST_F(RunDriverTest, AResumedRunConvertsWhatIsLeftAndLogsTheWholeRun) {
  ClearTerminatingAtEnd clear;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) Touch(base_ / "in" / name);
  std::vector<std::string> converted;
  auto run = [&](const std::string& plan, JournalMode mode, FixedSettingsFrontEnd& frontEnd) {
    converted.clear();
    options_.converter = WritingConverter{plan, &converted};
    options_.journal = mode;
    const RunResult result = RunConversion(frontEnd, false, root_, out_, options_);
    os::SetTerminating(false);
    return result;
  };
  FixedSettingsFrontEnd clean;
  run("qfuqq", JournalMode::Refuse, clean);
  ASSERT_EQ(converted.size(), 5u);
  fs::remove_all(out_);

  FixedSettingsFrontEnd first;
  const RunResult stopped = run("qfU", JournalMode::Refuse, first);
  const std::vector<std::string> done = converted;
  EXPECT_TRUE(stopped.interrupted);
  EXPECT_EQ(stopped.journalPath, out_ + kJournalName);
  EXPECT_TRUE(fs::exists(out_ + kJournalName));

  // Without resuming, the journal refuses the run before the logs change.
  FixedSettingsFrontEnd refused;
  refused.logs[0] = {"the logs of the last run"};
  EXPECT_THROW(run("qqqqq", JournalMode::Refuse, refused), JournalRefusal);
  EXPECT_EQ(refused.logs[0], std::vector<std::string>{"the logs of the last run"});

  // Changed settings refuse a resume and name what changed.
  FixedSettingsFrontEnd changed;
  changed.settings.JpegQuality = 50;
  try {
    run("qqqqq", JournalMode::Resume, changed);
    ADD_FAILURE() << "a resume with other settings ran";
  } catch (const JournalRefusal& refusal) {
    EXPECT_EQ(refusal.Kind(), ErrorKind::JournalChanged);
    EXPECT_EQ(refusal.Message(), std::string(kJournalMismatch) + "设置:JpegQuality 80→50");
  }
  EXPECT_TRUE(converted.empty());

  FixedSettingsFrontEnd resumed;
  const RunResult result = run("fqq", JournalMode::Resume, resumed);
  // The images the interrupted run converted are not converted again; the
  // one that failed is (a failure may have been passing), and named.
  EXPECT_EQ(converted, (std::vector<std::string>{"b.jpg", "d.jpg", "e.jpg"}));
  EXPECT_EQ(done, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_EQ(result.redone.failedBefore, std::vector<std::string>{root_ + "b.jpg"});
  EXPECT_FALSE(result.interrupted);
  EXPECT_EQ(result.resumedCount, 2);
  EXPECT_EQ(result.counts.failed, 1);
  EXPECT_EQ(result.counts.unqualified, 1);
  EXPECT_EQ(Masked(resumed.logs[0]), Masked(clean.logs[0]));
  EXPECT_EQ(Masked(resumed.logs[1]), Masked(clean.logs[1]));
  EXPECT_FALSE(fs::exists(out_ + kJournalName));
}

// A resumed run takes a record only with the PDF it speaks of: a record
// whose PDF was cut short, and one changed to name a file outside the output
// folder with another verdict, are converted again and named, each with its
// reason.
TEST_F(RunDriverTest, AResumeConvertsAgainWhatARecordNoLongerHoldsAndSaysSo) {
  ClearTerminatingAtEnd clear;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Touch(base_ / "in" / name);
  std::vector<std::string> converted;
  auto run = [&](const std::string& plan, JournalMode mode, FixedSettingsFrontEnd& frontEnd) {
    converted.clear();
    options_.converter = WritingConverter{plan, &converted};
    options_.journal = mode;
    const RunResult result = RunConversion(frontEnd, false, root_, out_, options_);
    os::SetTerminating(false);
    return result;
  };
  FixedSettingsFrontEnd clean;
  run("qqq", JournalMode::Refuse, clean);
  fs::remove_all(out_);
  FixedSettingsFrontEnd first;
  ASSERT_TRUE(run("qU", JournalMode::Refuse, first).interrupted);

  // The journal as someone changed it: b's record qualified, its PDF
  // outside the output folder; then a's PDF cut to 10 bytes.
  const std::string journal = out_ + kJournalName;
  std::optional<JournalContents> left = ReadJournal(journal);
  ASSERT_TRUE(left);
  ASSERT_EQ(left->records.size(), 2u);
  ImageRecord& b = left->records.at(2);
  b.outcome = ImageOutcome::Qualified;
  b.outputPath = out_ + "../../../../../../../../../../etc/passwd";
  std::string text = testing::ReadFile(journal);
  text.resize(text.find("\nR\t") + 1);
  text += FormatRecord(left->records.at(1)) + FormatRecord(b);
  testing::WriteFile(journal, text);
  fs::resize_file(out_ + "a.pdf", 10);

  FixedSettingsFrontEnd resumed;
  const RunResult result = run("qqq", JournalMode::Resume, resumed);
  EXPECT_EQ(converted, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_EQ(result.resumedCount, 0);
  EXPECT_EQ(result.redone.missingPdfs, std::vector<std::string>{root_ + "a.jpg"});
  // b's verdict is not the one its sizes give.
  EXPECT_EQ(result.redone.unprovenRecords, std::vector<std::string>{root_ + "b.jpg"});
  EXPECT_TRUE(result.redone.changedSources.empty());
  EXPECT_EQ(Masked(resumed.logs[0]), Masked(clean.logs[0]));
  EXPECT_EQ(Masked(resumed.logs[1]), Masked(clean.logs[1]));
  EXPECT_EQ(fs::file_size(out_ + "a.pdf"), fs::file_size(out_ + "c.pdf"));
  EXPECT_TRUE(fs::exists(out_ + "b.pdf"));
}

// The file size limit of this process lowered to what a file has now, so
// the next write beyond it fails (EFBIG) as on a full disk; lifted again by
// Lift or at the end.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    Lift();
    std::signal(SIGXFSZ, oldSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  void LowerTo(std::uintmax_t bytes) {
    const struct rlimit lowered {static_cast<rlim_t>(bytes), saved_.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
  }
  void Lift() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  struct rlimit saved_ {};
  void (*oldSignal_)(int) = SIG_DFL;
};

// A journal that cannot take an image's record (a full disk) fails the run,
// and the saved logs say so: that image is a failed one of the run, with the
// journal's error, in the unqualified log and in the summary's count.
TEST_F(RunDriverTest, AJournalThatCannotBeWrittenFailsTheImageInTheSavedLogs) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Touch(base_ / "in" / name);
  const std::string journal = out_ + kJournalName;
  FileSizeLimit limit;
  // The limit is lowered while b converts and lifted once the run has heard
  // of b's end, so only the journal's write for b meets it.
  struct LiftingFrontEnd : FixedSettingsFrontEnd {
    FileSizeLimit* limit = nullptr;
    void ImagesFinished(int, int) override { limit->Lift(); }
  } frontEnd;
  frontEnd.limit = &limit;
  std::vector<std::string> converted;
  const WritingConverter writing{"qqq", &converted};
  options_.converter = [&](const std::string& encoder, const std::string& helper,
                           const std::string& source, const std::string& output,
                           const ConversionSettings& settings, ImageLog& log) {
    const bool qualified = writing(encoder, helper, source, output, settings, log);
    if (fs::path(source).filename() == "b.jpg") limit.LowerTo(fs::file_size(journal));
    return qualified;
  };
  options_.journal = JournalMode::Refuse;
  const std::string message = testing::MessageOf(
      [&] { (void)RunConversion(frontEnd, false, root_, out_, options_); });
  const std::string failure = std::string(kJournalWriteFailed) + journal + " File too large";
  EXPECT_EQ(message, failure);
  EXPECT_EQ(converted, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));

  const std::vector<std::string> unqualified = {
      "TS 2" + kHeaderTail, failure + " " + root_ + "b.jpg 大小:10", "----------"};
  EXPECT_EQ(Masked(frontEnd.logs[1]), unqualified);
  ASSERT_FALSE(frontEnd.logs[0].empty());
  EXPECT_EQ(MaskTimestamp(frontEnd.logs[0].back()), "TS 处理完毕!其中有1个错误");
  std::string saved;
  for (const std::string& line : frontEnd.logs[1]) saved += line + "\r\n";
  EXPECT_EQ(testing::ReadFile(options_.logFolder + "处理日志_不合格.txt"), saved);
}

// A journal that cannot even be made (a full or append-only output folder)
// fails the run the same way: the saved logs name the failure and count
// it, instead of ending with a bare summary.
TEST_F(RunDriverTest, AJournalThatCannotBeMadeFailsTheRunInTheSavedLogs) {
  for (const char* name : {"a.jpg", "b.jpg"}) Touch(base_ / "in" / name);
  const std::string journal = out_ + kJournalName;
  FileSizeLimit limit;
  // Nothing can be written while the first image starts (when the journal
  // is made); its conversion lifts the limit.
  struct LoweringFrontEnd : FixedSettingsFrontEnd {
    FileSizeLimit* limit = nullptr;
    void ImageStarting(int index, int count, const std::string& path) override {
      FixedSettingsFrontEnd::ImageStarting(index, count, path);
      if (index == 1) limit->LowerTo(0);
    }
  } frontEnd;
  frontEnd.limit = &limit;
  std::vector<std::string> converted;
  const WritingConverter writing{"qq", &converted};
  options_.converter = [&](const std::string& encoder, const std::string& helper,
                           const std::string& source, const std::string& output,
                           const ConversionSettings& settings, ImageLog& log) {
    limit.Lift();
    return writing(encoder, helper, source, output, settings, log);
  };
  options_.journal = JournalMode::Refuse;
  const std::string message = testing::MessageOf(
      [&] { (void)RunConversion(frontEnd, false, root_, out_, options_); });
  const std::string failure = std::string(kJournalWriteFailed) + journal + " File too large";
  EXPECT_EQ(message, failure);
  EXPECT_EQ(converted, (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_FALSE(fs::exists(journal));

  const std::vector<std::string> unqualified = {
      "TS 1" + kHeaderTail, failure + " " + root_ + "a.jpg 大小:10", "----------"};
  EXPECT_EQ(Masked(frontEnd.logs[1]), unqualified);
  ASSERT_FALSE(frontEnd.logs[0].empty());
  EXPECT_EQ(MaskTimestamp(frontEnd.logs[0].back()), "TS 处理完毕!其中有1个错误");
  std::string saved;
  for (const std::string& line : frontEnd.logs[1]) saved += line + "\r\n";
  EXPECT_EQ(testing::ReadFile(options_.logFolder + "处理日志_不合格.txt"), saved);
}

// Any file name survives the journal's line form, and a record cut short
// by a crash is ignored, then cut away before the next record is appended.
TEST_F(RunDriverTest, JournalRecordsSurviveAnyNameAndACutLastLine) {
  ImageRecord record;
  record.index = 7;
  record.outcome = ImageOutcome::Unqualified;
  record.sourcePath = root_ + "a\tb\nc\\d\xff.tif";
  record.source = {123, 456789};
  record.outputPath = out_ + "a\tb\nc\\d\xff.pdf";
  record.lines = {"TS 7.* * * * * * * * * * ", EscapeLogText("原图像:" + record.sourcePath), ""};
  const std::string line = FormatRecord(record);
  ASSERT_TRUE(line.ends_with("\n"));
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  const std::optional<ImageRecord> back = ParseRecord(line.substr(0, line.size() - 1));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->sourcePath, record.sourcePath);
  EXPECT_EQ(back->outputPath, record.outputPath);
  EXPECT_EQ(back->lines, record.lines);
  EXPECT_EQ(back->source, record.source);
  for (size_t cut : {size_t{1}, line.size() / 2, line.size() - 3}) {
    EXPECT_FALSE(ParseRecord(line.substr(0, cut)).has_value()) << cut;
  }

  const std::string path = out_ + kJournalName;
  fs::create_directories(out_);
  JournalHeader header{.inputPath = root_, .outputFolder = out_, .masks = "*.tif",
                       .settings = "x", .imageCount = 9, .listDigest = "d"};
  {
    RunJournal journal(path, header);
    journal.Append(record);
  }
  ImageRecord second = record;
  second.index = 8;
  std::ofstream(path, std::ios::app) << FormatRecord(second).substr(0, 40);
  std::optional<JournalContents> contents = ReadJournal(path);
  ASSERT_TRUE(contents.has_value());
  EXPECT_EQ(contents->records.size(), 1u);
  EXPECT_EQ(contents->header.masks, "*.tif");
  {
    RunJournal journal(path, *contents);
    journal.Append(second);
  }
  contents = ReadJournal(path);
  ASSERT_TRUE(contents.has_value());
  ASSERT_EQ(contents->records.size(), 2u);
  EXPECT_EQ(contents->records.at(8).sourcePath, record.sourcePath);
}

// An entry under the journal's name that is no file is refused with what it
// is and what to do, never with a bare system reason.
TEST_F(RunDriverTest, AJournalThatIsNoFileSaysWhatItIsAndWhatToDo) {
  struct Case {
    const char* kind;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"是一个目录", [](const std::string& path) { fs::create_directory(path); }},
      {"是一个符号链接", [](const std::string& path) { fs::create_symlink("elsewhere", path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string folder = out_ + c.kind + "/";
    fs::create_directories(folder);
    const std::string path = folder + kJournalName;
    c.make(path);
    EXPECT_EQ(testing::MessageOf([&] { (void)ReadJournal(path); }),
              std::string(kJournalUnreadable) + path + " " + c.kind +
                  ",不是转换记录文件:请把它移走或删除,再开始转换");
  }
}

}  // namespace
}  // namespace pixdoc
