// Multi-frame files: a TIFF whose directory chain cannot be read to its end
// is refused when its parameters are read (no page goes missing in silence)
// and gives no frame sizes, and each GIF frame read by index is that frame's
// own picture.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <functional>
#include <vector>

#include "platform/imaging/frame_sizes.h"
#include "platform/imaging/image_view.h"
#include "platform/imaging/param_reader.h"
#include "tests/imaging/fixture_images.h"

namespace pixdoc::imaging {
namespace {

using testing::ScratchFolder;

std::uint32_t Le32(const std::vector<std::uint8_t>& b, size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}
void PutLe32(std::vector<std::uint8_t>& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// Offsets of the directories of a little-endian classic TIFF, in chain order.
std::vector<std::uint32_t> Directories(const std::vector<std::uint8_t>& b) {
  std::vector<std::uint32_t> offsets;
  for (std::uint32_t at = Le32(b, 4); at != 0;) {
    offsets.push_back(at);
    const std::uint32_t entries = b.at(at) | b.at(at + 1) << 8;
    at = Le32(b, at + 2 + entries * 12);
  }
  return offsets;
}

struct ChainCase {
  const char* name;
  // Damages the bytes of an 8-page TIFF, given its directory offsets.
  std::function<void(std::vector<std::uint8_t>&, const std::vector<std::uint32_t>&)> damage;
};

class BrokenChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(BrokenChain, ProbeFailsInsteadOfCountingFewerPages) {
  ScratchFolder dir;
  const std::string path = dir.File("eight.tif");
  testing::WriteTiff(path, std::vector<testing::TiffPage>(8, testing::TiffPage{}));
  std::vector<std::uint8_t> bytes = testing::ReadBytes(path);
  const std::vector<std::uint32_t> directories = Directories(bytes);
  ASSERT_EQ(directories.size(), 8u);
  {
    ParamReader whole;
    whole.Probe(path);
    ASSERT_FALSE(whole.Aborted());
    ASSERT_EQ(whole.Params().frameCount, 8);
  }
  ASSERT_EQ(TiffFrameBytes(path).size(), 8u);
  GetParam().damage(bytes, directories);
  testing::WriteBytes(path, bytes);
  EXPECT_TRUE(TiffFrameBytes(path).empty());

  for (int index : {0, 1, 7}) {
    ParamReader reader;
    reader.SetFrameIndex(index);
    reader.Probe(path);
    EXPECT_TRUE(reader.Aborted()) << "frame " << index << ", counted "
                                  << reader.Params().frameCount;
    ImageView view;
    view.SetFrameIndex(index);
    EXPECT_FALSE(view.Load(path)) << "frame " << index;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tiff, BrokenChain,
    ::testing::Values(
        ChainCase{"cut_inside_third_directory",
                  [](auto& b, const auto& d) { b.resize(d[2] + 7); }},
        ChainCase{"cut_before_last_directory", [](auto& b, const auto& d) { b.resize(d[7]); }},
        ChainCase{"link_beyond_the_end",
                  [](auto& b, const auto& d) {
                    const std::uint32_t entries = b[d[3]] | b[d[3] + 1] << 8;
                    PutLe32(b, d[3] + 2 + entries * 12, static_cast<std::uint32_t>(b.size() + 4096));
                  }},
        ChainCase{"link_back_to_the_first",
                  [](auto& b, const auto& d) {
                    const std::uint32_t entries = b[d[5]] | b[d[5] + 1] << 8;
                    PutLe32(b, d[5] + 2 + entries * 12, d[0]);
                  }}),
    [](const auto& test) { return std::string(test.param.name); });

// Each frame's stored bytes, strips or tiles, as its directory states them.
TEST(TiffFrameBytes, AreEachFramesStripsOrTiles) {
  ScratchFolder dir;
  const std::string path = dir.File("three.tif");
  testing::TiffPage wide;
  wide.width = 32;
  testing::TiffPage tiled;
  tiled.width = 40;
  tiled.height = 20;
  tiled.tiled = true;
  testing::WriteTiff(path, {testing::TiffPage{}, wide, tiled});
  // 16 x 8 and 32 x 8 grey bytes; six tiles of 16 x 16.
  EXPECT_EQ(TiffFrameBytes(path), (std::vector<std::uint64_t>{128, 256, 6 * 256}));

  const std::string gif = dir.File("one.gif");
  testing::WriteGif(gif, {{8, 8}});
  EXPECT_TRUE(TiffFrameBytes(gif).empty());
  EXPECT_TRUE(TiffFrameBytes(dir.File("missing.tif")).empty());
  EXPECT_TRUE(TiffFrameBytes(dir.Path()).empty());
}

// Frame k: a w x h picture of colour indexes (x + 2y + k) % 4; frame 2 is
// interlaced.
struct GifFrame {
  int width;
  int height;
};

GifColorType kColours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};

int IndexAt(int x, int y, int k) { return (x + 2 * y + k) % 4; }

void WriteFrames(const std::string& path, const std::vector<GifFrame>& frames) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  ColorMapObject* map = GifMakeMapObject(4, kColours);
  EGifPutScreenDesc(gif, 64, 64, 2, 0, map);
  for (size_t k = 0; k < frames.size(); ++k) {
    const GifFrame f = frames[k];
    const bool interlaced = k == 2;
    EGifPutImageDesc(gif, 0, 0, f.width, f.height, interlaced, nullptr);
    std::vector<int> order;
    if (interlaced) {
      for (int pass : {0, 1, 2, 3}) {
        const int start[] = {0, 4, 2, 1};
        const int step[] = {8, 8, 4, 2};
        for (int y = start[pass]; y < f.height; y += step[pass]) order.push_back(y);
      }
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    std::vector<GifPixelType> line(static_cast<size_t>(f.width));
    for (int y : order) {
      for (int x = 0; x < f.width; ++x)
        line[static_cast<size_t>(x)] = static_cast<GifPixelType>(IndexAt(x, y, static_cast<int>(k)));
      EGifPutLine(gif, line.data(), f.width);
    }
  }
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
}

void ExpectFrame(const std::string& path, int k, const GifFrame& f) {
  ImageView view;
  view.SetFrameIndex(k);
  ASSERT_TRUE(view.Load(path)) << "frame " << k;
  PIX* pix = view.Bitmap();
  ASSERT_EQ(pixGetWidth(pix), f.width) << "frame " << k;
  ASSERT_EQ(pixGetHeight(pix), f.height) << "frame " << k;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      l_uint32 v = 0;
      pixGetPixel(pix, x, y, &v);
      const GifColorType& c = kColours[IndexAt(x, y, k)];
      l_uint32 want = 0;
      composeRGBPixel(c.Red, c.Green, c.Blue, &want);
      ASSERT_EQ(v & 0xffffff00, want) << "frame " << k << " at " << x << "," << y;
    }
  }
}

// The peak resident memory of this process in kilobytes since the last
// reset; false where the kernel does not let it be reset.
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}
long PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A page of a long volume is found by walking the file's directory chain;
// that walk must not bring the whole file into the process (peak memory
// would then grow with the page count): reading the last page of a 400-page
// file, 3.2 MB of uncompressed pages with a directory after each, stays far
// below the file's size.
TEST(TiffFrames, ThePageOfALongFileIsReadWithoutTheWholeFileInMemory) {
  ScratchFolder dir;
  const std::string path = dir.File("volume.tif");
  testing::TiffPage page = testing::GeneratedPage(1, 1, 256, 256, 300);
  page.compression = 1;  // none: 8 KB a page
  testing::WriteTiff(path, std::vector<testing::TiffPage>(400, page));
  ASSERT_GT(std::filesystem::file_size(path), 3'200'000u);
  {
    // Libraries and codec state in place before the peak is measured.
    ImageView warm;
    warm.SetFrameIndex(1);
    ASSERT_TRUE(warm.Load(path));
  }
  if (!ResetPeak()) GTEST_SKIP() << "the peak memory cannot be reset here";
  const long before = PeakKb();
  ImageView view;
  view.SetFrameIndex(399);
  ASSERT_TRUE(view.Load(path));
  const long grown = PeakKb() - before;
  EXPECT_LT(grown, 1024) << "peak memory grew by " << grown << " KB reading one page";
}

TEST(GifFrameByIndex, EachFrameIsItsOwnPictureInAnyOrder) {
  ScratchFolder dir;
  const std::string path = dir.File("frames.gif");
  const std::vector<GifFrame> frames = {{5, 3}, {7, 4}, {11, 19}, {6, 6}, {9, 2}};
  WriteFrames(path, frames);
  for (int k : {4, 0, 2, 1, 3, 2}) ExpectFrame(path, k, frames[static_cast<size_t>(k)]);

  // The same name with other content: the frames are read anew.
  const std::vector<GifFrame> other = {{3, 3}, {4, 4}, {13, 10}};
  WriteFrames(path, other);
  ParamReader reader;
  reader.SetFrameIndex(2);
  reader.Probe(path);
  ASSERT_FALSE(reader.Aborted());
  EXPECT_EQ(reader.Params().frameCount, 3);
  EXPECT_EQ(reader.Params().width, 13);
  ExpectFrame(path, 2, other[2]);
}

}  // namespace
}  // namespace pixdoc::imaging
