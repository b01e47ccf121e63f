/*
 * Tests EncodeJbig2 by running the echo program in place of the encoder. Its standard output lands
 * in the output file, so each test reads back the exact arguments the encoder was given. The
 * PIXDOC_ECHO_COPY and PIXDOC_ECHO_FAIL environment variables make the echo program keep a copy of
 * its input or fail in a chosen way. The fixture puts the temp folder inside a scratch folder, and
 * its TearDown checks that no work file is left afterwards. The same file also tests how
 * RunAndWait describes a finished process and how Jbig2TimeLimit grows with the pixel count.
 */
#include "src/encode/encode_jbig2.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>

#include "platform/imaging/pix_ptr.h"
#include "platform/os/message_pump.h"
#include "platform/os/run_and_wait.h"
#include "src/encode/encoder_time_limit.h"
#include "src/util/error.h"
#include "src/util/temp_files.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;

using imaging::PixPtr;
using testing::ReadFile;

// std::getline fails once the text runs out, so a trailing newline adds no empty last element;
// "-t\n0.5\n" gives {"-t", "0.5"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A page with a few shapes: 1 bit, 0 white, 1 black.
PixPtr MakeBilevelPage(int width, int height) {
  // pixCreate starts all white (0). The second rectangle is placed from the bottom-right corner.
  // On the 16x16 pages both rectangles reach past the edge and are clipped by the rasterop.
  PixPtr pix(pixCreate(width, height, 1));
  pixRasterop(pix.get(), 10, 10, 30, 20, PIX_SET, nullptr, 0, 0);
  pixRasterop(pix.get(), width - 25, height - 15, 20, 10, PIX_SET, nullptr, 0, 0);
  return pix;
}

class EncodeJbig2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(scratch_.Path()).parent_path();
    // The work bitmap and any helper file go into this temp folder, so TearDown knows exactly
    // where to look for leftovers.
    SetTempFolder((folder_ / "temp").string());
    // The echo program's path comes from a build-time macro.
    echo_ = std::string(PIXDOC_TEST_ECHO_ENCODER);
    ::unsetenv("PIXDOC_ECHO_COPY");
    ::unsetenv("PIXDOC_ECHO_FAIL");
  }
  void TearDown() override {
    // No work file may outlive a call, whatever the call did.
    EXPECT_FALSE(fs::exists(WorkBmp()));
    EXPECT_FALSE(fs::exists(folder_ / "temp" / "jbig2.bat"));
    ::unsetenv("PIXDOC_ECHO_COPY");
    ::unsetenv("PIXDOC_ECHO_FAIL");
    // The terminating flag would make any later wait give up at once, so it is cleared whatever
    // the test did.
    os::SetTerminating(false);
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  // This is the name EncodeJbig2 writes a converted input under; a bilevel BMP never gets one.
  std::string WorkBmp() const { return (folder_ / "temp" / kJbig2WorkBmpName).string(); }

  // EXPECT rather than ASSERT, because ASSERT_* can only be used in functions returning void.
  std::string WriteImage(const std::string& name, PIX* pix, int format) {
    const std::string path = Path(name);
    EXPECT_EQ(pixWrite(path.c_str(), pix, format), 0);
    return path;
  }

  // The message EncodeJbig2 raises, or "" when it returns.
  static std::string MessageOf(const std::string& encoder, const std::string& input,
                               const std::string& output, double threshold) {
    // Only Error is caught, so any other exception escapes and fails the test loudly instead of
    // turning into a message.
    try {
      EncodeJbig2(encoder, input, output, threshold);
      return "";
    } catch (const Error& e) {
      return e.Message();
    }
  }

  testing::ScratchFolder scratch_;
  fs::path folder_;
  std::string echo_;
};

// The threshold the per-image conversion passes is f * 0.5 / 1000 + 0.4.
TEST_F(EncodeJbig2Test, ThresholdIsClampedAndWrittenInGeneralForm) {
  PixPtr page = MakeBilevelPage(64, 48);
  const std::string input = WriteImage("page.bmp", page.get(), IFF_BMP);
  const struct {
    double threshold;
    const char* text;
  } cases[] = {
      {0 * 0.5 / 1000 + 0.4, "0.4"},    {1 * 0.5 / 1000 + 0.4, "0.4005"},
      {1000 * 0.5 / 1000 + 0.4, "0.9"}, {0.95, "0.9"},
      {0.3, "0.4"},                     {-5, "0.4"},
      {0.85, "0.85"},                   {0.1 + 0.2 + 0.3, "0.6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string output = Path("out.jb2");
    ASSERT_EQ(MessageOf(echo_, input, output, c.threshold), "");
    // The argument order is fixed as "-t", the threshold, "-s", then the input path last.
    EXPECT_EQ(Lines(ReadFile(output)),
              (std::vector<std::string>{"-t", c.text, "-s", input}));
  }
}

TEST_F(EncodeJbig2Test, PathsReachTheEncoderUntouched) {
  // Characters a shell or a batch file would act on stay part of the names.
  PixPtr page = MakeBilevelPage(16, 16);
  fs::create_directories(folder_ / "a b&c");
  // The input name holds quotes, $( ), a semicolon, a space and an ampersand; it is taken as given
  // only if no shell ever splits or expands it.
  const std::string input = WriteImage("a b&c/p \"q\" $(x);.bmp", page.get(), IFF_BMP);
  const std::string output = Path("a b&c/o'ut >x.jb2");
  ASSERT_EQ(MessageOf(echo_, input, output, 0.5), "");
  EXPECT_EQ(Lines(ReadFile(output)), (std::vector<std::string>{"-t", "0.5", "-s", input}));
  // There must be exactly two entries, the input and the output. A redirection misread from ">x"
  // would have created a third file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "a b&c"), fs::directory_iterator()), 2);
}

TEST_F(EncodeJbig2Test, OutputFolderIsCreated) {
  PixPtr page = MakeBilevelPage(16, 16);
  const std::string input = WriteImage("page.bmp", page.get(), IFF_BMP);
  // Two folder levels are missing and must both be made.
  const std::string output = Path("new/deeper/out.jb2");
  ASSERT_EQ(MessageOf(echo_, input, output, 0.5), "");
  EXPECT_TRUE(fs::exists(output));
}

TEST_F(EncodeJbig2Test, BilevelBmpIsPassedByItsOwnPath) {
  PixPtr page = MakeBilevelPage(40, 30);
  const std::string input = WriteImage("page.bmp", page.get(), IFF_BMP);
  const std::string copy = Path("seen.bmp");
  ::setenv("PIXDOC_ECHO_COPY", copy.c_str(), 1);
  ASSERT_EQ(MessageOf(echo_, input, Path("out.jb2"), 0.5), "");
  EXPECT_EQ(Lines(ReadFile(Path("out.jb2"))).back(), input);
  EXPECT_EQ(ReadFile(copy), ReadFile(input));
}

// Every other input reaches the encoder as a 1-bit BMP in the work file:
// grey below 128 is black.
TEST_F(EncodeJbig2Test, OtherInputsBecomeWorkBmpThresholdedAt128) {
  // The values straddle the cut: 127 and 0 must turn black, while 128 and above turn white.
  PixPtr grey(pixCreate(4, 2, 8));
  const int values[8] = {0, 127, 128, 255, 64, 200, 127, 129};
  // Value i goes to column i % 4 of row i / 4, matching the loop that checks the result.
  for (int i = 0; i < 8; ++i) pixSetPixel(grey.get(), i % 4, i / 4, values[i]);
  PixPtr rgb(pixConvertTo32(grey.get()));
  PixPtr bilevelTiff = MakeBilevelPage(40, 30);
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"8-bit grey PNG", WriteImage("grey.png", grey.get(), IFF_PNG)},
      {"8-bit grey BMP", WriteImage("grey.bmp", grey.get(), IFF_BMP)},
      {"RGB PNG", WriteImage("rgb.png", rgb.get(), IFF_PNG)},
      {"1-bit G4 TIFF", WriteImage("page.tif", bilevelTiff.get(), IFF_TIFF_G4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string copy = Path("seen.bmp");
    ::setenv("PIXDOC_ECHO_COPY", copy.c_str(), 1);
    ASSERT_EQ(MessageOf(echo_, c.input, Path("out.jb2"), 0.5), "");
    // The last argument is the work BMP; TearDown then confirms it was deleted after the encoder
    // ran.
    EXPECT_EQ(Lines(ReadFile(Path("out.jb2"))).back(), WorkBmp());
    l_int32 format = 0;
    findFileFormat(copy.c_str(), &format);
    EXPECT_EQ(format, IFF_BMP);
    PixPtr seen(pixRead(copy.c_str()));
    ASSERT_TRUE(seen);
    // A 1-bit BMP can come back with a colour map. Converting at 128 gives plain bits whatever the
    // map holds.
    PixPtr seenBits(pixConvertTo1(seen.get(), 128));  // drops a colour map, if any
    ASSERT_EQ(pixGetDepth(seen.get()), 1);
    // The G4 TIFF case is compared as a whole page; the grey and RGB cases are checked pixel by
    // pixel against the 128 rule.
    if (c.input == cases[3].input) {
      l_int32 same = 0;
      pixEqual(seenBits.get(), bilevelTiff.get(), &same);
      EXPECT_TRUE(same);
    } else {
      for (int i = 0; i < 8; ++i) {
        l_uint32 bit = 0;
        pixGetPixel(seenBits.get(), i % 4, i / 4, &bit);
        // A set bit means black.
        EXPECT_EQ(bit, values[i] < 128 ? 1u : 0u) << "grey " << values[i];
      }
    }
  }
}

TEST_F(EncodeJbig2Test, FailuresCarryTheSystemsMessages) {
  PixPtr page = MakeBilevelPage(16, 16);
  const std::string input = WriteImage("page.bmp", page.get(), IFF_BMP);
  std::ofstream(Path("notes.bmp")) << "plain text, no image";
  std::ofstream(Path("empty.bmp")).close();
  {
    std::ofstream broken(Path("broken.png"), std::ios::binary);
    // A real PNG signature followed by junk, so the type is recognised but loading fails.
    broken << "\x89PNG\r\n\x1a\n" << std::string(40, '\x7f');
  }
  const std::string output = Path("out.jb2");
  const struct {
    const char* name;
    std::string encoder, input, message;
  } cases[] = {
      {"empty encoder path", "", input, "文件不存在!"},
      {"missing encoder", Path("nothing"), input, "文件不存在!" + Path("nothing")},
      {"missing input", echo_, Path("none.bmp"), "文件不存在!" + Path("none.bmp")},
      {"empty input path", echo_, "", "文件不存在!"},
      {"not an image", echo_, Path("notes.bmp"), "未知的图像类型!" + Path("notes.bmp")},
      {"damaged image", echo_, Path("broken.png"), "图像文件加载失败!" + Path("broken.png")},
      {"folder as input", echo_, folder_.string(), "图像文件加载失败!" + folder_.string()},
      {"empty file", echo_, Path("empty.bmp"), "未知的图像类型!" + Path("empty.bmp")},
  };
  // Each message is a fixed prefix followed by the path. With an empty path, nothing follows the
  // prefix.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MessageOf(c.encoder, c.input, output, 0.5), c.message);
  }
}

TEST_F(EncodeJbig2Test, EarlierOutputIsDeletedBeforeTheEncoderRuns) {
  PixPtr page = MakeBilevelPage(16, 16);
  const std::string input = WriteImage("page.bmp", page.get(), IFF_BMP);
  // An encoder that cannot start shows whether the old output was removed.
  std::ofstream(Path("not-a-program")) << "no program";
  std::ofstream(Path("out.jb2")) << "from an earlier run";
  // The file exists but has no execute permission, so starting it fails with EACCES. The old
  // output must already be gone by then.
  EXPECT_EQ(MessageOf(Path("not-a-program"), input, Path("out.jb2"), 0.5),
            std::string(kJbig2EncodeFailed) + Path("not-a-program") + ",无法启动:" +
                std::strerror(EACCES));
  EXPECT_FALSE(fs::exists(Path("out.jb2")));
}

// An encoder that fails says so with its real reason, after the checks on
// the paths and the input, and leaves no output behind.
TEST_F(EncodeJbig2Test, EncoderFailuresCarryTheirReason) {
  PixPtr page = MakeBilevelPage(16, 16);
  const std::string input = WriteImage("page.bmp", page.get(), IFF_BMP);
  std::ofstream(Path("not-a-program")) << "no program";  // present, not executable
  const std::string failed = kJbig2EncodeFailed;
  const struct {
    const char* name;
    std::string encoder;
    const char* mode;
    std::string message;
  } cases[] = {
      {"cannot start", Path("not-a-program"), "",
       failed + Path("not-a-program") + ",无法启动:" + std::strerror(EACCES)},
      {"exit status 3", echo_, "exit3", failed + echo_ + ",退出码:3"},
      {"killed by a signal", echo_, "kill",
       failed + echo_ + ",被信号终止:9(" + ::strsignal(SIGKILL) + ")"},
      {"writes nothing", echo_, "silent", failed + echo_ + "," + kJbig2NothingWritten},
      {"never ends", echo_, "hang", failed + echo_ + ",超时:1秒后已停止"},
      {"never ends, deaf to SIGTERM", echo_, "hang-past-term", failed + echo_ + ",超时:1秒后已停止"},
  };
  // A hung encoder is stopped at the limit, here a short one.
  SetJbig2TimeLimitOverride(std::chrono::milliseconds(300));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::setenv("PIXDOC_ECHO_FAIL", c.mode, 1);
    const std::string output = Path("out.jb2");
    EXPECT_EQ(MessageOf(c.encoder, input, output, 0.5), c.message);
    // No output remains after any failure, including exit3 and kill, where the echo program had
    // already written its arguments.
    EXPECT_FALSE(fs::exists(output));
  }
  // Clears the override so later calls use the limit computed from the page size.
  SetJbig2TimeLimitOverride(std::nullopt);
  // The checks before the encoder runs keep their order and messages.
  ::setenv("PIXDOC_ECHO_FAIL", "exit3", 1);
  EXPECT_EQ(MessageOf(echo_, Path("none.bmp"), Path("out.jb2"), 0.5),
            "文件不存在!" + Path("none.bmp"));
  std::ofstream(Path("notes.bmp")) << "plain text, no image";
  EXPECT_EQ(MessageOf(Path("not-a-program"), Path("notes.bmp"), Path("out.jb2"), 0.5),
            "未知的图像类型!" + Path("notes.bmp"));
}

TEST_F(EncodeJbig2Test, LeftoverWorkBmpIsReplaced) {
  fs::create_directories(folder_ / "temp");
  // A stale work file of the same name must be overwritten, not handed to the encoder.
  std::ofstream(WorkBmp()) << "stale";
  PixPtr grey(pixCreate(8, 8, 8));
  const std::string input = WriteImage("grey.png", grey.get(), IFF_PNG);
  const std::string copy = Path("seen.bmp");
  ::setenv("PIXDOC_ECHO_COPY", copy.c_str(), 1);
  ASSERT_EQ(MessageOf(echo_, input, Path("out.jb2"), 0.5), "");
  EXPECT_NE(ReadFile(copy), "stale");
}

TEST(RunAndWait, SaysHowTheProgramEnded) {
  using Kind = ProcessOutcome::Kind;
  const os::SpawnOptions options;
  const ProcessOutcome ok = RunAndWait("/bin/true", {}, options);
  EXPECT_TRUE(ok.Succeeded());
  EXPECT_EQ(DescribeOutcome(ok), "");

  const std::string echo = PIXDOC_TEST_ECHO_ENCODER;
  ::setenv("PIXDOC_ECHO_FAIL", "exit3", 1);
  // With no arguments the echo program prints nothing and exits with 3.
  const ProcessOutcome failed = RunAndWait(echo, {}, options);
  EXPECT_EQ(failed.kind, Kind::Exited);
  EXPECT_EQ(failed.exitStatus, 3);
  EXPECT_FALSE(failed.Succeeded());
  EXPECT_EQ(DescribeOutcome(failed), "退出码:3");

  ::setenv("PIXDOC_ECHO_FAIL", "kill", 1);
  const ProcessOutcome killed = RunAndWait(echo, {}, options);
  ::unsetenv("PIXDOC_ECHO_FAIL");
  EXPECT_EQ(killed.kind, Kind::KilledBySignal);
  EXPECT_EQ(killed.signal, SIGKILL);
  EXPECT_EQ(DescribeOutcome(killed),
            "被信号终止:" + std::to_string(SIGKILL) + "(" + ::strsignal(SIGKILL) + ")");

  const ProcessOutcome missing = RunAndWait("/nonexistent/program", {}, options);
  EXPECT_EQ(missing.kind, Kind::CouldNotStart);
  EXPECT_EQ(DescribeOutcome(missing), std::string("无法启动:") + std::strerror(ENOENT));
}

TEST(Jbig2TimeLimit, LeavesTheLargestRealPagesTimeToEncode) {
  // An A0 page at 600 dpi: 19,866 x 28,087 pixels, about 40 seconds of work
  // at the rate measured for A4 pages.
  EXPECT_GE(Jbig2TimeLimit(19'866ull * 28'087ull), std::chrono::minutes(10));
  // A small page still gets the generous floor.
  EXPECT_GE(Jbig2TimeLimit(16 * 16), std::chrono::minutes(2));
}

// The limit is 120 s plus 1 s for every started million pixels. For example, 1,000,001 pixels is 2
// started millions, giving 122 s. 19,866 x 28,087 = 557,976,342 pixels is 558 millions, giving 678
// s.
TEST(Jbig2TimeLimit, CountsEveryStartedMillionPixels) {
  using std::chrono::milliseconds;
  const struct {
    std::uint64_t pixels;
    milliseconds limit;
  } cases[] = {
      {0, milliseconds(120'000)},
      {1, milliseconds(121'000)},
      {999'999, milliseconds(121'000)},
      {1'000'000, milliseconds(121'000)},
      {1'000'001, milliseconds(122'000)},
      {19'866ull * 28'087ull, milliseconds(678'000)},  // 557.98 million pixels
  };
  for (const auto& c : cases) EXPECT_EQ(Jbig2TimeLimit(c.pixels), c.limit) << c.pixels;
}

TEST(RunAndWait, PumpsWhileWaitingAndGivesUpWhenTerminating) {
  int pumps = 0;
  // The second call to the pump hook sets the terminating flag, so RunAndWait must stop waiting
  // for "sleep 10" well inside 5 s.
  os::SetPumpHook([&pumps] {
    if (++pumps == 2) os::SetTerminating(true);
  });
  const auto start = std::chrono::steady_clock::now();
  const ProcessOutcome outcome = RunAndWait("/bin/sleep", {"10"}, os::SpawnOptions{});
  EXPECT_EQ(outcome.kind, ProcessOutcome::Kind::GivenUp);
  EXPECT_EQ(DescribeOutcome(outcome), "程序退出,已停止等待");
  const auto waited = std::chrono::steady_clock::now() - start;
  // The hook captures the local pumps by reference, so it is removed before pumps goes out of
  // scope.
  os::SetPumpHook(nullptr);
  os::SetTerminating(false);
  EXPECT_EQ(pumps, 2);
  EXPECT_LT(waited, std::chrono::seconds(5));
}

}  // namespace
}  // namespace pixdoc
