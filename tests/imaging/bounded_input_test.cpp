// Files whose headers claim far more pixels than their data can hold: the
// probe may report the claimed size, but a load fails without first
// allocating (and touching) memory for the claimed picture. An old-style
// JPEG TIFF page whose data is given only as a JPEG interchange format
// stream is bounded by that stream.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/imaging/image_view.h"
#include "platform/imaging/param_reader.h"
#include "tests/imaging/fixture_images.h"
#include "tests/imaging/lying_headers.h"
#include "tests/imaging/old_jpeg_tiff.h"

namespace pixdoc::imaging {
namespace {

using testing::LyingFile;
using testing::ScratchFolder;

// Peak resident memory of a child process that loads `path`, in kB; the
// child's exit status says whether the load succeeded.
struct ChildLoad {
  bool loaded = false;
  long peakKb = 0;
};

ChildLoad LoadInChild(const std::string& path, int frame = 0) {
  const pid_t pid = fork();
  if (pid == 0) {
    ImageView view;
    view.SetFrameIndex(frame);
    const bool ok = view.Load(path);
    _exit(ok ? 0 : 3);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return {};
  ChildLoad result;
  result.loaded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.peakKb = usage.ru_maxrss;
  EXPECT_TRUE(WIFEXITED(status)) << "the loading process crashed";
  return result;
}

class LyingHeader : public ::testing::TestWithParam<LyingFile> {};

TEST_P(LyingHeader, LoadFailsWithoutMemoryForTheClaimedPicture) {
  const LyingFile& file = GetParam();
  ScratchFolder dir;
  const std::string path = dir.File(file.name + file.extension);
  testing::WriteBytes(path, file.bytes);
  ASSERT_LT(file.bytes.size(), 2000u) << "the fixture is a small file";

  // The reader itself does not fail on such a file where the header parses;
  // the load does.
  ParamReader reader;
  reader.SetFrameIndex(0);
  reader.Load(path);
  EXPECT_TRUE(reader.Aborted());
  EXPECT_EQ(reader.Bitmap(), nullptr);

  const ChildLoad child = LoadInChild(path);
  EXPECT_FALSE(child.loaded);
  EXPECT_LT(child.peakKb, 100 * 1024) << "peak resident memory of the load";
}

INSTANTIATE_TEST_SUITE_P(Formats, LyingHeader, ::testing::ValuesIn(testing::LyingFiles()),
                         [](const ::testing::TestParamInfo<LyingFile>& param) {
                           return param.param.name;
                         });

using testing::InterchangePointer;
using testing::OldJpegTiff;

struct OldJpegCase {
  const char* name;
  OldJpegTiff page;
  bool loads;
};

class OldJpegPage : public ::testing::TestWithParam<OldJpegCase> {};

// Page 2 of three; the pages around it load whatever page 2 says.
TEST_P(OldJpegPage, LoadsWhenItsInterchangeStreamLiesInsideTheFile) {
  const OldJpegCase& c = GetParam();
  ScratchFolder dir;
  const testing::OldJpegTiffFile file = testing::MakeOldJpegTiff(dir.Path(), c.page);
  const std::string path = dir.File("old_jpeg.tif");
  testing::WriteBytes(path, file.bytes);

  ParamReader reader;
  reader.SetFrameIndex(1);
  reader.Probe(path);
  ASSERT_FALSE(reader.Aborted());
  EXPECT_EQ(reader.Params().frameCount, 3);
  EXPECT_EQ(reader.Params().samplesPerPixel, 3);
  EXPECT_EQ(reader.Params().xResolution, 150);
  for (const int frame : {0, 2}) {
    ImageView other;
    other.SetFrameIndex(frame);
    EXPECT_TRUE(other.Load(path)) << "frame " << frame;
  }

  const ChildLoad child = LoadInChild(path, 1);
  ASSERT_EQ(child.loaded, c.loads);
  EXPECT_LT(child.peakKb, 100 * 1024) << "peak resident memory of the load";
  ImageView view;
  view.SetFrameIndex(1);
  ASSERT_EQ(view.Load(path), c.loads);
  if (!c.loads) return;
  // The page is the stream's picture, as a JPEG decoder gives it.
  PixPtr stream(pixReadMem(file.stream.data(), file.stream.size()));
  ASSERT_TRUE(stream);
  PixPtr expected(pixConvertTo32(stream.get()));
  ASSERT_EQ(pixGetWidth(view.Bitmap()), pixGetWidth(expected.get()));
  ASSERT_EQ(pixGetHeight(view.Bitmap()), pixGetHeight(expected.get()));
  EXPECT_GE(testing::Psnr(view.Bitmap(), expected.get()), 40.0);
}

constexpr std::uint32_t kHuge = 30000;

INSTANTIATE_TEST_SUITE_P(
    Pointers, OldJpegPage,
    ::testing::Values(
        OldJpegCase{"stream_inside", {}, true},
        OldJpegCase{"length_past_the_end", {.pointer = InterchangePointer::LengthPastTheEnd}, false},
        OldJpegCase{"offset_past_the_end", {.pointer = InterchangePointer::OffsetPastTheEnd}, false},
        OldJpegCase{"no_stream_no_strips", {.pointer = InterchangePointer::Missing}, false},
        OldJpegCase{"huge_claim_over_a_small_stream",
                    {.jpegWidth = 16, .jpegHeight = 16, .claimedWidth = kHuge, .claimedHeight = kHuge},
                    false},
        OldJpegCase{"huge_claim_past_the_end",
                    {.jpegWidth = 16, .jpegHeight = 16, .claimedWidth = kHuge, .claimedHeight = kHuge,
                     .pointer = InterchangePointer::LengthPastTheEnd},
                    false}),
    [](const ::testing::TestParamInfo<OldJpegCase>& param) { return param.param.name; });

}  // namespace
}  // namespace pixdoc::imaging
