// The accurate recogniser on the installed PP-OCR networks (scripts/setup-deps
// installs them): rendered Chinese lines and columns come back with their
// text and the places of their characters; a blank page gives no lines; a
// missing or broken network file gives an error that names it.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/imaging/pix_ptr.h"
#include "platform/ppocr/model_files.h"
#include "platform/ppocr/pix_page.h"
#include "platform/ppocr/ppocr_engine.h"
#include "platform/ppocr/ppocr_error.h"
#include "tests/ocrengine/rendered_pages.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::ppocr {
namespace {

using testing::Recall;
using testing::ScratchFolder;
using testing::TrueTokens;

const char* const kUMing = "/usr/share/fonts/truetype/arphic/uming.ttc";

std::vector<PageLine> ReadFile(PpocrEngine& engine, const std::string& path) {
  imaging::PixPtr pix(pixRead(path.c_str()));
  if (!pix) {
    ADD_FAILURE() << "Leptonica cannot read " << path;
    return {};
  }
  const PixPage page(pix.get());
  return engine.Read(page.View());
}

std::string Joined(const std::vector<PageLine>& lines) {
  std::string text;
  for (const PageLine& line : lines) text += line.text + "\n";
  return text;
}

// The line's box widened by `margin` on every side, as x/y bounds.
bool InsideBox(const PageLine& line, const PagePoint& point, float margin) {
  float left = line.box[0].x;
  float right = left;
  float top = line.box[0].y;
  float bottom = top;
  for (const PagePoint& corner : line.box) {
    left = std::min(left, corner.x);
    right = std::max(right, corner.x);
    top = std::min(top, corner.y);
    bottom = std::max(bottom, corner.y);
  }
  return point.x >= left - margin && point.x <= right + margin && point.y >= top - margin &&
         point.y <= bottom + margin;
}

struct LinesCase {
  const char* name;
  std::vector<std::string> lines;
  double minRecall = 0.98;
};

class RenderedLines : public ::testing::TestWithParam<LinesCase> {};

// Each line is read whole, its characters lie on it in reading order.
TEST_P(RenderedLines, ReadBackWithCharacterPlaces) {
  PIXDOC_REQUIRE_TOOLS("convert");
  ScratchFolder scratch;
  const std::string path = scratch.File("page.tif");
  ASSERT_TRUE(testing::RenderPage(path, kUMing, GetParam().lines));
  PpocrEngine engine;
  const std::vector<PageLine> lines = ReadFile(engine, path);

  std::string truth;
  for (const std::string& line : GetParam().lines) truth += line + "\n";
  const double recall = Recall(TrueTokens(truth, true), TrueTokens(Joined(lines), true));
  EXPECT_GE(recall, GetParam().minRecall) << Joined(lines);
  // No two lines merged; a wide gap inside a line may split it.
  EXPECT_GE(lines.size(), GetParam().lines.size()) << Joined(lines);
  EXPECT_LE(lines.size(), 2 * GetParam().lines.size()) << Joined(lines);

  for (const PageLine& line : lines) {
    EXPECT_FALSE(line.vertical) << line.text;
    EXPECT_GT(line.confidence, 0.5F) << line.text;
    ASSERT_FALSE(line.characters.empty());
    // Characters of 12 pt at 300 dpi are some 50 pixels apart: neighbours
    // closer than a few pixels would be one glyph counted twice.
    for (std::size_t i = 0; i < line.characters.size(); ++i) {
      const PageCharacter& character = line.characters[i];
      EXPECT_TRUE(InsideBox(line, character.centre, 1.0F)) << line.text << " at " << character.text;
      if (i == 0) continue;
      const PageCharacter& before = line.characters[i - 1];
      EXPECT_GT(character.along, before.along) << line.text << " at " << character.text;
      EXPECT_GT(character.centre.x, before.centre.x + 5.0F) << line.text << " at " << character.text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Chinese, RenderedLines,
    ::testing::Values(
        LinesCase{"Simplified",
                  {"档案馆保存了全县记录的每一页扫描件。", "工作人员按照姓名、日期和地点检索文件。",
                   "每一页的清晰副本都存放在原始扫描件旁边。", "港务局的旧信件在春天已经归档完毕。"}},
        // Traditional characters that the recogniser's character list holds
        // (it lacks some common ones, such as 頁, 掃 and 冊, which it cannot
        // read at all). Its training was mostly Simplified: it reads 館 as
        // 馆 and drops a character here and there (0.96 of these).
        LinesCase{"Traditional",
                  {"檔案館保存了全縣記錄的每一份文件。", "委員會要求在五月之前提交受損資料的報告。",
                   "港務局的舊信件在春天已經歸檔完成。"},
                  0.94},
        // Wider at 48 pixels high than the widest recogniser input: read in
        // pieces, and still whole and in order.
        LinesCase{"LongerThanTheWidestInput",
                  {"档案馆保存了全县记录的每一页扫描件，工作人员按照姓名、日期和地点检索文件，"
                   "每一页的清晰副本都存放在原始扫描件旁边，港务局的旧信件在春天已经归档完毕。"}},
        LinesCase{"MixedWithLatin", {"发票号码 No. 20231145 金额 3860.00 元", "PDF 文件按 A4 纸张大小归档"}}),
    [](const ::testing::TestParamInfo<LinesCase>& param) { return std::string(param.param.name); });

// Columns set top to bottom (the first at the right) are read as vertical
// lines, top to bottom.
TEST(PpocrEngine, ReadsVerticalColumnsTopToBottom) {
  PIXDOC_REQUIRE_TOOLS("convert");
  ScratchFolder scratch;
  const std::string path = scratch.File("columns.tif");
  const std::vector<std::string> columns = {"档案馆保存了全县记录的每一页扫描件", "港务局的旧信件在春天已经归档完毕"};
  ASSERT_TRUE(testing::RenderVerticalPage(path, kUMing, columns));
  PpocrEngine engine;
  std::vector<PageLine> lines = ReadFile(engine, path);
  // Marks of a character or two that the detector may find between the
  // columns say nothing about the columns.
  std::erase_if(lines, [](const PageLine& line) { return line.characters.size() < 4; });
  ASSERT_EQ(lines.size(), 2U) << Joined(lines);
  // The engine lists lines left to right: the second column first.
  std::sort(lines.begin(), lines.end(), [](const PageLine& a, const PageLine& b) { return a.box[0].x > b.box[0].x; });
  for (std::size_t c = 0; c < 2; ++c) {
    const PageLine& line = lines[c];
    EXPECT_TRUE(line.vertical) << line.text;
    EXPECT_GE(Recall(TrueTokens(columns[c], true), TrueTokens(line.text, true)), 0.9) << line.text;
    // Top to bottom: the column's first character is read first.
    EXPECT_EQ(line.characters.front().text, TrueTokens(columns[c], true).front()) << line.text;
    for (std::size_t i = 1; i < line.characters.size(); ++i) {
      EXPECT_GT(line.characters[i].centre.y, line.characters[i - 1].centre.y + 5.0F) << line.text;
      EXPECT_TRUE(InsideBox(line, line.characters[i].centre, 1.0F)) << line.text;
    }
  }
}

TEST(PpocrEngine, BlankPagesGiveNoLines) {
  PpocrEngine engine;
  // Shapes of every kind: an A4 page, a single pixel, strips far longer
  // than the detector's widest input (OpenCV's detector crashed on such).
  const struct {
    int width;
    int height;
  } shapes[] = {{2480, 3508}, {1, 1}, {60000, 12}, {12, 60000}};
  for (const auto& shape : shapes) {
    for (const unsigned char shade : {255, 0, 128}) {
      std::vector<unsigned char> pixels(static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.height),
                                        shade);
      const PageImage page{shape.width, shape.height, 1, static_cast<std::size_t>(shape.width), pixels.data()};
      EXPECT_TRUE(engine.Read(page).empty())
          << shape.width << " x " << shape.height << ", shade " << static_cast<int>(shade);
    }
  }
}

TEST(PpocrEngine, PagesWithoutPixelsAreRefused) {
  PpocrEngine engine;
  const unsigned char pixel[4] = {};
  const struct {
    const char* name;
    PageImage page;
  } cases[] = {{"no pixels", {10, 10, 1, 10, nullptr}},
               {"no width", {0, 10, 1, 10, pixel}},
               {"two channels", {1, 1, 2, 2, pixel}},
               {"short rows", {10, 1, 3, 12, pixel}}};
  for (const auto& c : cases) {
    try {
      (void)engine.Read(c.page);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const PpocrError& error) {
      EXPECT_EQ(error.Kind(), PpocrErrorKind::UnusablePage) << c.name;
    }
  }
}

// A folder of links to the installed files, with `missing` left out and
// `broken` replaced by bytes that are no network.
std::filesystem::path PartialModels(const ScratchFolder& scratch, const std::string& missing,
                                    const std::string& broken) {
  const std::filesystem::path installed = DefaultModelFolder();
  const std::filesystem::path folder = scratch.MakeFolder("models");
  for (const auto& entry : std::filesystem::directory_iterator(installed)) {
    const std::string name = entry.path().filename().string();
    if (name == missing) continue;
    if (name == broken) {
      scratch.Write("models/" + name, "not an ONNX network");
    } else {
      std::filesystem::create_symlink(entry.path(), folder / name);
    }
  }
  return folder;
}

std::string ErrorOf(const std::filesystem::path& folder, PpocrErrorKind& kind) {
  try {
    PpocrEngine engine(folder);
    // A recogniser is loaded when a line of its width is first read.
    std::vector<unsigned char> pixels(400U * 48U, 255);
    for (std::size_t x = 20; x < 380; x += 40) {
      for (std::size_t y = 10; y < 38; ++y) {
        for (std::size_t dx = 0; dx < 20; ++dx) pixels[y * 400 + x + dx] = 0;
      }
    }
    (void)engine.Read(PageImage{400, 48, 1, 400, pixels.data()});
  } catch (const PpocrError& error) {
    kind = error.Kind();
    return error.what();
  }
  return {};
}

TEST(PpocrEngine, MissingOrBrokenFilesAreNamed) {
  ASSERT_TRUE(std::filesystem::is_regular_file(DefaultModelFolder() / "det.onnx"))
      << "the PP-OCR networks are not installed in " << DefaultModelFolder()
      << " (scripts/setup-ppocr-models installs them)";
  ScratchFolder scratch;
  const struct {
    std::string missing;
    std::string broken;
    std::string named;
  } cases[] = {{"rec_960.onnx", "", "rec_960.onnx"},
               {"det.onnx", "", "det.onnx"},
               {"ppocr_keys_v1.txt", "", "ppocr_keys_v1.txt"},
               {"", "det.onnx", "det.onnx"}};
  for (const auto& c : cases) {
    ScratchFolder own;
    PpocrErrorKind kind = PpocrErrorKind::RecognitionFailed;
    const std::string message = ErrorOf(PartialModels(own, c.missing, c.broken), kind);
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_EQ(kind, PpocrErrorKind::NotInstalled) << message;
  }
  PpocrErrorKind kind = PpocrErrorKind::RecognitionFailed;
  const std::string message = ErrorOf(scratch / "nowhere", kind);
  EXPECT_NE(message.find(scratch.File("nowhere")), std::string::npos) << message;
  EXPECT_EQ(kind, PpocrErrorKind::NotInstalled);
}

}  // namespace
}  // namespace pixdoc::ppocr
