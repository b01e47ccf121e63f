// Outcomes other than words: a blank page is "nothing recognisable", a
// missing model is "not installed", a file that is no readable TIFF page is
// an unreadable image; none of them is taken for another.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <stdlib.h>
#include <tiff.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ocrengine/engine_error.h"
#include "platform/ocrengine/ocr_document.h"
#include "platform/ocrengine/ocr_languages.h"
#include "tests/imaging/lying_headers.h"
#include "tests/ocrengine/rendered_pages.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/tiff_writer.h"

namespace pixdoc::ocrengine {
namespace {

using testing::ScratchFolder;

// Writes an 800x600 page of all-white 8-bit grey as one CCITT G4 page at 300 dpi. With no ink on
// it, recognition can only report nothing found.
std::string WriteBlankPage(const ScratchFolder& scratch) {
  testing::Raster white{.width = 800, .height = 600, .channels = 1};
  white.data.assign(800 * 600, 255);
  const std::string path = scratch.File("blank.tif");
  testing::WriteTiff(path, {testing::RasterPage(white, COMPRESSION_CCITTFAX4, 300)});
  return path;
}

// Runs the call and returns the kind of the EngineError it throws. If the call returns normally, a
// test failure is recorded. Exceptions of any other type are not caught here and pass straight
// through.
EngineErrorKind KindOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EngineError& error) {
    return error.Kind();
  }
  ADD_FAILURE() << "no EngineError";
  return EngineErrorKind::RecognitionFailed;
}

TEST(OcrLanguagesTest, LanguageIdsNameTheirModels) {
  // Language ids 0 and 2053 have no model, so their names are empty, and an empty name must also
  // mean the engine reports the language as not installed.
  const std::vector<std::pair<int, std::string>> table{
      {2052, "chi_sim"}, {1028, "chi_tra"}, {9, "eng"}, {18, "kor"},
      {17, "jpn"},       {25, "rus"},       {12, "fra"}, {0, ""}, {2053, ""}};
  for (const auto& [id, model] : table) {
    EXPECT_EQ(ModelName(id), model) << id;
    // The seven models are installed with the engine on every machine
    // that builds pixdoc.
    EXPECT_EQ(EngineInstalled(id), !model.empty()) << id;
  }
}

TEST(OcrOutcomeTest, BlankPageIsNothingRecognisable) {
  ScratchFolder scratch;
  OcrDocument document = OcrDocument::Create(WriteBlankPage(scratch));
  OcrImage& image = document.Image(0);
  EXPECT_EQ(image.Width(), 800);
  EXPECT_EQ(image.Height(), 600);
  // English and Simplified Chinese both run on the same image, and the layout is checked after
  // each run so that neither leaves words or characters behind.
  for (const int language : {9, 2052}) {
    EXPECT_EQ(image.Ocr(language), OcrOutcome::NothingRecognisable) << language;
    EXPECT_TRUE(image.Layout().words.empty());
    EXPECT_EQ(image.Layout().NumChars(), 0);
  }
}

TEST(OcrOutcomeTest, MissingModelIsNotInstalled) {
  ScratchFolder scratch;
  OcrDocument document = OcrDocument::Create(WriteBlankPage(scratch));
  const std::string emptyTessdata = scratch.MakeFolder("tessdata");
  // ScopedEnv points TESSDATA_PREFIX at an empty folder only for the rest of this test, and
  // TessdataFolder must return exactly that path.
  const testing::ScopedEnv prefix("TESSDATA_PREFIX", emptyTessdata);
  EXPECT_EQ(TessdataFolder(), emptyTessdata);
  EXPECT_FALSE(EngineInstalled(9));
  EXPECT_EQ(KindOf([&] { (void)document.Image(0).Ocr(9); }), EngineErrorKind::NotInstalled);
  // A file that only has the model's name is no model either.
  testing::WriteFile(emptyTessdata + "eng.traineddata", "not a model");
  // A file that merely has the model's name but no real model content still counts as not
  // installed.
  EXPECT_EQ(KindOf([&] { (void)document.Image(0).Ocr(9); }), EngineErrorKind::NotInstalled);
}

TEST(OcrOutcomeTest, FailedRecognitionKeepsTheEarlierLayout) {
  // Rendering the page needs the external convert tool, and the macro guards this test on it being
  // available.
  PIXDOC_REQUIRE_TOOLS("convert");
  ScratchFolder scratch;
  const std::string path = scratch.File("page.tif");
  ASSERT_TRUE(testing::RenderPage(path, "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                                  {"Operators search the documents by name."}));
  OcrDocument document = OcrDocument::Create(path);
  OcrImage& image = document.Image(0);
  ASSERT_EQ(image.Ocr(9), OcrOutcome::Recognised);
  const std::string text = image.Layout().text;
  // Language 0 has no model, so this second run throws NotInstalled. The layout and text from the
  // earlier English run must stay as they were.
  EXPECT_EQ(KindOf([&] { (void)image.Ocr(0); }), EngineErrorKind::NotInstalled);
  EXPECT_EQ(image.Layout().text, text);
}

TEST(OcrDocumentTest, FileThatIsNoReadableTiffPageIsUnreadable) {
  ScratchFolder scratch;
  // The paths cover a missing file, an empty file, a text file that only starts like a TIFF
  // header, and a folder with a TIFF extension.
  std::vector<std::string> paths{scratch.File("missing.tif"), scratch.Write("empty.tif", ""),
                                 scratch.Write("text.tif", "II*\0 this is no TIFF"),
                                 scratch.MakeFolder("folder.tif")};
  {
    // A valid 40x30 PNG image: readable, but it is no TIFF page.
    PIX* png = pixCreate(40, 30, 8);
    pixSetAll(png);
    paths.push_back(scratch.File("page.png"));
    pixWrite(paths.back().c_str(), png, IFF_PNG);
    pixDestroy(&png);
  }
  // Headers that claim tens of thousands of pixels per side are refused
  // before a pixel is decoded.
  for (const testing::LyingFile& lying : testing::LyingFiles()) {
    // Only the lying files with TIFF extensions are used, since the document opens TIFF pages
    // only.
    if (lying.extension != ".tif" && lying.extension != ".tiff") continue;
    paths.push_back(scratch.File(lying.name + lying.extension));
    testing::WriteBytes(paths.back(), lying.bytes);
  }
  for (const std::string& path : paths) {
    // Every one of these paths must fail as UnreadableImage, not as another error kind and not by
    // loading.
    EXPECT_EQ(KindOf([&] { (void)OcrDocument::Create(path); }), EngineErrorKind::UnreadableImage)
        << path;
  }
}

TEST(OcrDocumentTest, ImageIndexOutsideTheDocumentIsRefused) {
  ScratchFolder scratch;
  OcrDocument document = OcrDocument::Create(WriteBlankPage(scratch));
  // The document holds a single page, so only index 0 is valid. Indexes 1 and -1 must throw
  // std::out_of_range.
  EXPECT_THROW((void)document.Image(1), std::out_of_range);
  EXPECT_THROW((void)document.Image(-1), std::out_of_range);
}

}  // namespace
}  // namespace pixdoc::ocrengine
