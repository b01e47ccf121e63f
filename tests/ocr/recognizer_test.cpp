// The recognizer on pages rendered with installed fonts: the layout document
// holds the page's words at their places in the source image, small pages
// are recognised on the minimum canvas, the image modes prepare the page as
// they promise, and temporary images do not outlive the recognition.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/imaging/image_view.h"
#include "platform/imaging/param_reader.h"
#include "platform/ocrengine/ocr_languages.h"
#include "src/ocr/layout/layout_document.h"
#include "src/ocr/page/pending_temp_images.h"
#include "src/ocr/page/recognizer.h"
#include "src/util/error.h"
#include "src/util/temp_files.h"
#include "tests/ocrengine/rendered_pages.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::ocr {
namespace {

using testing::ScratchFolder;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char* const kUMing = "/usr/share/fonts/truetype/arphic/uming.ttc";
const char* const kUnBatang = "/usr/share/fonts/truetype/unfonts-core/UnBatang.ttf";

struct WordBox {
  std::string text;
  int left, top, right, bottom;
};

std::vector<WordBox> Words(const LayoutDocument& document) {
  std::vector<WordBox> words;
  for (pugi::xml_node word : document.Root().child("Area").children("Word")) {
    words.push_back({word.attribute("Text").value(), word.attribute("Left").as_int(),
                     word.attribute("Top").as_int(), word.attribute("Right").as_int(),
                     word.attribute("Bottom").as_int()});
  }
  return words;
}

std::vector<std::string> FoundTokens(const LayoutDocument& document, bool perCharacter) {
  std::string joined;
  for (const WordBox& word : Words(document)) joined += " " + word.text;
  return testing::TrueTokens(joined, perCharacter);
}

imaging::PixPtr LoadBitmap(const std::string& path) {
  imaging::ImageView view;
  EXPECT_TRUE(view.Load(path));
  return imaging::PixPtr(view.Bitmap() ? pixCopy(nullptr, view.Bitmap()) : nullptr);
}

bool IsWhite(PIX* pix, int x, int y) {
  l_uint32 value = 0;
  EXPECT_EQ(pixGetPixel(pix, x, y, &value), 0);
  return pixGetDepth(pix) == 1 ? value == 0 : (value >> 8) == 0xffffffu;
}

bool HasInk(PIX* pix, int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (!IsWhite(pix, x, y)) return true;
    }
  }
  return false;
}

imaging::FrameParams Params(const std::string& path) {
  imaging::ParamReader reader;
  reader.Probe(path);
  return reader.Params();
}

struct PageCase {
  const char* name;
  int languageIndex;
  const char* font;
  std::vector<std::string> lines;
  bool perCharacter;
};

// Test names and failures show the page's name, not its bytes.
void PrintTo(const PageCase& page, std::ostream* out) { *out << page.name; }

class RecognizedPageTest : public ::testing::TestWithParam<PageCase> {
 protected:
  void SetUp() override {
    if (!ocrengine::EngineInstalled(OcrLanguageId(GetParam().languageIndex))) {
      GTEST_SKIP() << "no model for " << GetParam().name;
    }
    PIXDOC_REQUIRE_TOOLS("convert");
  }
  ScratchFolder scratch_;
};

// Both the file path (given to the engine as it is) and the image mode that
// re-thresholds and crops to the content box must bring every word back at
// its place in the source image.
TEST_P(RecognizedPageTest, DocumentHoldsTheWordsInSourcePixels) {
  const PageCase& page = GetParam();
  const std::string path = scratch_.File("page.tif");
  ASSERT_TRUE(testing::RenderPage(path, page.font, page.lines));
  const imaging::FrameParams source = Params(path);
  std::string truth;
  for (const std::string& line : page.lines) truth += line + "\n";

  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    RecognizeOptions options;
    options.imagePath = path;
    options.imageMode = mode;
    options.languageIndex = page.languageIndex;
    options.tempPath = scratch_.File("prepared.tif");
    LayoutDocument document;
    std::string text;
    ASSERT_TRUE(RecognizePage(options, text, &document));

    EXPECT_GE(testing::Recall(testing::TrueTokens(truth, page.perCharacter),
                              FoundTokens(document, page.perCharacter)),
              0.9);
    EXPECT_EQ(text, document.Root().child("Area").attribute("Text").value());
    EXPECT_EQ(document.Root().child("Area").attribute("Width").as_int(), source.width);
    EXPECT_EQ(document.Root().child("Area").attribute("Height").as_int(), source.height);
    // The rendered page has a 120-pixel white border round the text.
    for (const WordBox& word : Words(document)) {
      EXPECT_GE(word.left, 100) << word.text;
      EXPECT_GE(word.top, 100) << word.text;
      EXPECT_LE(word.right, source.width - 100) << word.text;
      EXPECT_LE(word.bottom, source.height - 100) << word.text;
      EXPECT_LT(word.left, word.right);
      EXPECT_LT(word.top, word.bottom);
    }
    const pugi::xml_node scale = document.Root().child("Bl_bz");
    if (std::string(mode) == "0") {
      EXPECT_EQ(scale.attribute("Left").as_int(), 0);
      EXPECT_EQ(scale.attribute("Width").as_int(), source.width);
    } else {
      EXPECT_GT(scale.attribute("Left").as_int(), 100);
      EXPECT_LT(scale.attribute("Width").as_int(), source.width - 200);
    }
    EXPECT_FALSE(std::filesystem::exists(options.tempPath));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Languages, RecognizedPageTest,
    ::testing::Values(
        PageCase{"English", 2, kDejaVu,
                 {"The archive keeps every scanned page of the county records.",
                  "Operators search the documents by name, date and place."},
                 false},
        PageCase{"SimplifiedChinese", 0, kUMing,
                 {"档案馆保存了全县记录的每一页扫描件。", "工作人员按照姓名、日期和地点检索文件。"},
                 true},
        // The recogniser reports Korean words in pieces; the document holds
        // the whole words, so a search for one finds it.
        PageCase{"Korean", 3, kUnBatang,
                 {"기록 보관소는 군청 기록의 모든 쪽을 보관합니다.",
                  "직원들은 이름과 날짜와 장소로 문서를 찾습니다."},
                 false}),
    [](const ::testing::TestParamInfo<PageCase>& param) { return std::string(param.param.name); });

class RecognizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ocrengine::EngineInstalled(9)) GTEST_SKIP() << "no English model";
    PIXDOC_REQUIRE_TOOLS("convert");
    SetTempFolder(scratch_.MakeFolder("temp"));
  }
  void TearDown() override { SetTempFolder(""); }
  ScratchFolder scratch_;
};

// A page smaller than the minimum canvas is written on a 500 x 750 canvas
// with the picture at the top-left; a larger one keeps its size. Either way
// the document speaks of the source image.
TEST_F(RecognizerTest, SmallPagesAreRecognisedOnTheMinimumCanvas) {
  struct Case {
    int width, height, canvasWidth, canvasHeight;
  };
  for (const Case& c : {Case{300, 400, 500, 750}, Case{600, 800, 600, 800},
                        Case{700, 300, 700, 750}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::string source = scratch_.File("small.png");
    ASSERT_EQ(testing::RunTool({"convert", "-size", std::to_string(c.width) + "x" +
                                    std::to_string(c.height),
                                "xc:white", "-font", kDejaVu, "-pointsize", "28", "-fill", "black",
                                "-annotate", "+40+80", "Archive", source})
                  .status,
              0);
    imaging::PixPtr bitmap = LoadBitmap(source);
    ASSERT_NE(bitmap, nullptr);
    RecognizeOptions options;
    options.bitmap = bitmap.get();
    options.languageIndex = 2;

    const std::string prepared = scratch_.File("prepared.tif");
    const PreparedPage page = PreparePage(options, prepared);
    EXPECT_TRUE(page.temporary);
    EXPECT_EQ(Params(prepared).width, c.canvasWidth);
    EXPECT_EQ(Params(prepared).height, c.canvasHeight);
    imaging::ImageView written;
    ASSERT_TRUE(written.Load(prepared));
    EXPECT_TRUE(IsWhite(written.Bitmap(), c.canvasWidth - 1, c.canvasHeight - 1));
    EXPECT_TRUE(HasInk(written.Bitmap(), 40, 50, 200, 85));  // the text stays where it was
    std::filesystem::remove(prepared);

    options.tempPath = prepared;
    LayoutDocument document;
    std::string text;
    ASSERT_TRUE(RecognizePage(options, text, &document));
    EXPECT_EQ(text, " Archive");
    const std::vector<WordBox> words = Words(document);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_GE(words[0].left, 35);
    EXPECT_LE(words[0].bottom, 90);
    EXPECT_EQ(document.Root().child("Area").attribute("Width").as_int(), c.width);
    EXPECT_EQ(document.Root().child("Bl_bz").attribute("Height").as_int(), c.height);
    EXPECT_FALSE(std::filesystem::exists(prepared));
  }
}

// What each mode writes: "0" keeps the kind of image, "1" keeps black and
// white black and white and makes grey colour, "2" the other way round; the
// modes crop to the content box, and the size limit reduces the page.
TEST_F(RecognizerTest, ImageModesPrepareThePageAsTheyPromise) {
  const std::string bilevel = scratch_.File("bilevel.tif");
  ASSERT_TRUE(testing::RenderPage(bilevel, kDejaVu, {"Operators search the documents."}));
  const std::string grey = scratch_.File("grey.png");
  ASSERT_EQ(testing::RunTool({"convert", bilevel, "-blur", "0x1", "-type", "grayscale", grey}).status, 0);
  const imaging::FrameParams source = Params(bilevel);

  struct Case {
    std::string image, mode;
    int sizeLimit;
    int bitsPerSample, samplesPerPixel;
    bool cropped;
  };
  const std::vector<Case> cases{
      {bilevel, "0", 0, 0, 0, false},  // the source file itself goes to the engine
      {grey, "0", 0, 8, 3, false},     // not a TIFF: written, as colour
      {bilevel, "1", 0, 1, 1, true},
      {grey, "1", 0, 8, 3, true},
      {bilevel, "2", 0, 8, 3, true},
      {grey, "2", 0, 1, 1, true},
      {bilevel, "0", 400, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image + " mode " + c.mode + " limit " + std::to_string(c.sizeLimit));
    RecognizeOptions options;
    options.imagePath = c.image;
    options.imageMode = c.mode;
    options.sizeLimit = c.sizeLimit;
    const std::string prepared = scratch_.File("prepared.tif");
    const PreparedPage page = PreparePage(options, prepared);
    EXPECT_EQ(page.width, source.width);
    EXPECT_EQ(page.height, source.height);
    if (c.bitsPerSample == 0) {
      EXPECT_FALSE(page.temporary);
      EXPECT_EQ(page.engineFile, c.image);
      EXPECT_FALSE(std::filesystem::exists(prepared));
      continue;
    }
    ASSERT_TRUE(page.temporary);
    const imaging::FrameParams written = Params(prepared);
    EXPECT_EQ(written.bitsPerSample, c.bitsPerSample);
    EXPECT_EQ(written.samplesPerPixel, c.samplesPerPixel);
    if (c.cropped) {
      EXPECT_GT(page.box.left, 100);
      EXPECT_LT(page.box.right, source.width - 100);
      EXPECT_EQ(page.scale, 1);
    }
    if (c.sizeLimit > 0) {
      EXPECT_LE(written.width, std::max(c.sizeLimit, kMinCanvasWidth));
      EXPECT_LT(page.scale, 1);
      EXPECT_LE(source.width * page.scale, c.sizeLimit + 0.5);
    }
    std::filesystem::remove(prepared);
  }
}

// A size-limited page is recognised reduced and its words come back in
// source pixels.
TEST_F(RecognizerTest, SizeLimitedPageKeepsSourceCoordinates) {
  const std::string path = scratch_.File("page.tif");
  ASSERT_TRUE(testing::RenderPage(path, kDejaVu, {"Operators search the documents."}));
  RecognizeOptions options;
  options.imagePath = path;
  options.languageIndex = 2;
  LayoutDocument full;
  std::string fullText;
  ASSERT_TRUE(RecognizePage(options, fullText, &full));
  options.sizeLimit = 800;
  ASSERT_GE(Params(path).width, 800);
  LayoutDocument reduced;
  std::string reducedText;
  ASSERT_TRUE(RecognizePage(options, reducedText, &reduced));
  EXPECT_LT(reduced.Root().child("Bl_bz").text().as_double(), 1.0);
  const std::vector<WordBox> a = Words(full);
  const std::vector<WordBox> b = Words(reduced);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(a[i].left, b[i].left, 4) << a[i].text;
    EXPECT_NEAR(a[i].bottom, b[i].bottom, 4) << a[i].text;
  }
}

TEST_F(RecognizerTest, BlankPageIsRecognisedWithoutWords) {
  const std::string path = scratch_.File("blank.tif");
  ASSERT_EQ(testing::RunTool({"convert", "-size", "800x1000", "xc:white", "-type", "bilevel",
                              "-compress", "group4", path})
                .status,
            0);
  RecognizeOptions options;
  options.imagePath = path;
  options.languageIndex = 2;
  LayoutDocument document;
  std::string text = "old";
  ASSERT_TRUE(RecognizePage(options, text, &document));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(document.Root().child("Area"));
  EXPECT_FALSE(document.Root().child("Area").first_child());
  EXPECT_STREQ(document.Root().child("Area").attribute("Text").value(), "");
}

// Failures raise with their messages and kinds, and leave the document as
// it was. The OCR helper answers by the kind: an unreadable image, a missing
// model and every other failure are told apart.
TEST_F(RecognizerTest, FailuresRaiseAndLeaveTheDocument) {
  const std::string notImage = scratch_.Write("notes.tif", "plain text, no image");
  const std::string page = scratch_.File("page.tif");
  ASSERT_TRUE(testing::RenderPage(page, kDejaVu, {"Archive"}));
  const std::string unwritable = scratch_.File("missing/prepared.tif");
  struct Case {
    RecognizeOptions options;
    std::string message;
    ErrorKind kind;
  };
  std::vector<Case> cases;
  cases.push_back({RecognizeOptions{.imagePath = scratch_.File("missing.tif"), .languageIndex = 2},
                   "图像信息获取失败!" + scratch_.File("missing.tif"), ErrorKind::ImageUnreadable});
  cases.push_back({RecognizeOptions{.imagePath = notImage, .imageMode = "1", .languageIndex = 2},
                   "未知的图像类型!\r\n" + notImage, ErrorKind::ImageUnreadable});
  cases.push_back({RecognizeOptions{.imagePath = notImage, .languageIndex = 7},
                   "ocr识别插件没有安装!", ErrorKind::OcrNotInstalled});
  cases.push_back({RecognizeOptions{.imagePath = page, .tempPath = unwritable, .imageMode = "2",
                                    .languageIndex = 2},
                   "图像保存失败!" + unwritable, ErrorKind::Other});
  for (const Case& c : cases) {
    LayoutDocument document;
    document.LoadText("<Data><Area Text=\"kept\"/></Data>", "test");
    std::string text;
    try {
      (void)RecognizePage(c.options, text, &document);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const Error& error) {
      EXPECT_EQ(error.Message(), c.message);
      EXPECT_EQ(error.Kind(), c.kind) << c.message;
    }
    EXPECT_STREQ(document.Root().child("Area").attribute("Text").value(), "kept");
  }
}

// A temporary image that cannot be deleted yet stays listed and goes at the
// next purge; a recognition purges before and after its own work.
TEST_F(RecognizerTest, PendingTemporaryImagesArePurged) {
  // A folder with a file in it cannot be removed like a file: it stands in
  // for an image the engine still holds open.
  const std::string held = scratch_.MakeFolder("held.tif");
  scratch_.Write("held.tif/inside");
  const std::string gone = scratch_.Write("gone.tif");
  AddPendingTempImage(held.substr(0, held.size() - 1));
  AddPendingTempImage(gone);
  PurgePendingTempImages();
  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_EQ(PendingTempImages(), std::vector<std::string>{held.substr(0, held.size() - 1)});

  std::filesystem::remove(held + "inside");
  const std::string path = scratch_.File("page.tif");
  ASSERT_TRUE(testing::RenderPage(path, kDejaVu, {"Archive"}));
  RecognizeOptions options;
  options.imagePath = path;
  options.imageMode = "1";
  options.languageIndex = 2;
  std::string text;
  ASSERT_TRUE(RecognizePage(options, text, nullptr));
  EXPECT_EQ(text, " Archive");
  EXPECT_TRUE(PendingTempImages().empty());
  EXPECT_FALSE(std::filesystem::exists(held));
  EXPECT_TRUE(std::filesystem::is_empty(scratch_.Path() + "temp"));
}

}  // namespace
}  // namespace pixdoc::ocr
