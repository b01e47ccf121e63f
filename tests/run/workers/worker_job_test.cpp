// The job a run hands to a conversion worker: every field of its line comes
// back as it went, each in its own place, whatever bytes a path holds; and
// the time the worker is given for it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "src/run/workers/image_time_limit.h"
#include "src/run/workers/worker_protocol.h"

namespace pixdoc {
namespace {

TEST(WorkerProtocol, AJobComesBackFieldForField) {
  // Every field differs from every other and from its default, so a field
  // read from another's place shows.
  ConversionSettings settings;
  settings.ColourFactor = 21;
  settings.GrayFactor = 7;
  settings.BwFactor = 999;
  settings.JpegQuality = 55;
  settings.BwToJbig2 = false;
  settings.BwAsColour = true;
  settings.ColourToJpeg2000 = false;
  settings.TwoLayer = true;
  settings.TextRed = true;
  settings.OcrLanguage = 5;
  const ImageJob job{.index = 12345,
                     .sourcePath = "/in/a\tb\nc\\d\xff 扫描.tif",
                     .outputPath = "/out/a\tb\nc\\d\xff 扫描.pdf",
                     .settings = settings,
                     .encoderPath = "/helpers/jbig2",
                     .ocrHelperPath = "/helpers/qhocr"};

  const std::string line = FormatJob(job);
  ASSERT_FALSE(line.empty());
  // One line on the socket: the reader splits at the line end.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  const std::optional<ImageJob> back = ParseJob(line.substr(0, line.size() - 1));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->index, job.index);
  EXPECT_EQ(back->sourcePath, job.sourcePath);
  EXPECT_EQ(back->outputPath, job.outputPath);
  EXPECT_EQ(back->encoderPath, job.encoderPath);
  EXPECT_EQ(back->ocrHelperPath, job.ocrHelperPath);
  const ConversionSettings& s = back->settings;
  EXPECT_EQ(s.ColourFactor, 21);
  EXPECT_EQ(s.GrayFactor, 7);
  EXPECT_EQ(s.BwFactor, 999);
  EXPECT_EQ(s.JpegQuality, 55);
  EXPECT_FALSE(s.BwToJbig2);
  EXPECT_TRUE(s.BwAsColour);
  EXPECT_FALSE(s.ColourToJpeg2000);
  EXPECT_TRUE(s.TwoLayer);
  EXPECT_TRUE(s.TextRed);
  EXPECT_EQ(s.OcrLanguage, 5);
}

TEST(ImageTimeLimit, CountsEveryStartedMegabyte) {
  using std::chrono::minutes;
  const struct {
    std::uint64_t bytes;
    minutes limit;
  } cases[] = {
      {0, minutes(10)},
      {1, minutes(15)},
      {1u << 20, minutes(15)},
      {(1u << 20) + 1, minutes(20)},
      {25u << 20, minutes(135)},
      {UINT64_MAX, minutes(10) + minutes(5) * (1ll << 20)},
  };
  for (const auto& c : cases) EXPECT_EQ(ImageTimeLimit(c.bytes), c.limit) << c.bytes;
}

}  // namespace
}  // namespace pixdoc
