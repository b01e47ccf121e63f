// The OCR runner with a stand-in helper: the helper's arguments, the image
// modes per image class, the attempts and their outcomes, the document
// beside an image, results an interrupted call left behind, the default
// helper name, the files of a call, which never outlive it, and their
// folder, private to each process and thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/child_process.h"
#include "src/ocr/helper/ocr_runner.h"
#include "src/ocr/helper/ocr_work_folder.h"
#include "src/ocr/layout/layout_document.h"
#include "src/util/paths.h"
#include "tests/imaging/fixture_images.h"
#include "tests/ocr/standin_helper_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"

namespace pixdoc::ocr {
namespace {

using testing::HelperStart;
using Strings = std::vector<std::string>;

// pugixml gives an empty string for a missing element or attribute, so a document without an Area
// reads as empty text.
std::string PageText(const LayoutDocument& document) {
  return document.Root().child("Area").attribute("Text").value();
}

// pageText goes into the attribute without XML escaping, so callers pass plain text only.
std::string DocumentXml(const std::string& pageText) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Data><Area Left=\"0\" Top=\"0\" "
         "Width=\"1\" Height=\"1\" Text=\"" + pageText + "\"/></Data>\n";
}

class OcrRunner : public testing::StandinHelperTest {
 protected:
  // RunOcr as the two-layer conversion calls it: a bitmap, option flag
  // true, content box false.
  OcrResult RunOnBitmap(PIX* bitmap, const std::string& helperPath, LayoutDocument* document) {
    // optionFlag and contentBox are left at their defaults; the ninth helper argument "1" in the
    // tests below is what that default gives.
    return RunOcr({.bitmap = bitmap,
                   .caption = "scan.tif",
                   .helperPath = helperPath,
                   .document = document});
  }
};

TEST_F(OcrRunner, OkWithTextRunsOnceWithItsNineArgumentsAndLeavesNoFile) {
  const std::string helper = InstallHelper();
  Script({"ok\t第一页 text\txml"});
  auto bitmap = testing::BilevelPicture(40, 30);
  LayoutDocument document;

  const OcrResult result = RunOnBitmap(bitmap.get(), helper, &document);
  ASSERT_TRUE(result.recognised);

  EXPECT_EQ(result.text, "第一页 text");
  EXPECT_EQ(PageText(document), "第一页 text");
  const std::string work = OcrWorkFolder();
  const std::vector<HelperStart> starts = Starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, helper);
  // The helper is started with OMP_THREAD_LIMIT=1 added to its environment.
  EXPECT_EQ(starts[0].environment, "OMP_THREAD_LIMIT=1");
  // A bitmap is written to the work folder as <helper>_temp0.tif and the text is asked for beside
  // it; the third argument "0" is the first attempt's mode, and the eighth is the attempt number
  // before "--" and the caption.
  EXPECT_EQ(starts[0].args, (Strings{work + "qhocr_temp0.tif", work + "qhocr_temp0.txt", "0", "0",
                                     work + "qhocr_temp.tif", "0", "0", "第1次尝试--scan.tif",
                                     "1"}));
  // No file of the call is left in the work folder, whatever the outcome.
  EXPECT_EQ(WorkFolderLeftovers(), Strings{});
}

TEST_F(OcrRunner, FlagsLanguageAndCaptionReachTheHelper) {
  const std::string helper = InstallHelper();
  Script({"ok\tword\t-"});
  // The file name has a space in it; its stem names the text output in the work folder, "page
  // one.txt".
  const std::string image = Scratch().File("in/page one.jpg");  // the helper reads it, not the runner
  struct Case {
    int languageCode;
    bool optionFlag, contentBox;
    std::string caption;
    Strings expected;  // arguments 6 to 9
  };
  // Observed mapping for the sixth argument: codes 3 and 6 pass through, while 9, -1, 0 and 7 all
  // become "0". contentBox sets the seventh argument and optionFlag the ninth; with an empty
  // caption the image's file name takes its place.
  const Case cases[] = {
      {9, true, false, "", {"0", "0", "第1次尝试--page one.jpg", "1"}},
      {-1, false, true, "", {"0", "1", "第1次尝试--page one.jpg", "0"}},
      {0, true, false, "原件.tif", {"0", "0", "第1次尝试--原件.tif", "1"}},
      {3, false, false, "", {"3", "0", "第1次尝试--page one.jpg", "0"}},
      {6, false, false, "", {"6", "0", "第1次尝试--page one.jpg", "0"}},
      {7, false, false, "", {"0", "0", "第1次尝试--page one.jpg", "0"}},
  };
  for (const Case& c : cases) {
    // Clearing the log so that Starts sees only this case's run.
    std::filesystem::remove(Scratch().File("starts.log"));
    ASSERT_TRUE(RunOcr({.imagePath = image,
                        .optionFlag = c.optionFlag,
                        .contentBox = c.contentBox,
                        .caption = c.caption,
                        .helperPath = helper,
                        .languageCode = c.languageCode})
                    .recognised);
    const std::vector<HelperStart> starts = Starts();
    ASSERT_EQ(starts.size(), 1u) << c.languageCode;
    const std::string work = OcrWorkFolder();
    EXPECT_EQ(starts[0].args, (Strings{image, work + "page one.txt", "0", "0",
                                       work + "qhocr_temp.tif", c.expected[0], c.expected[1],
                                       c.expected[2], c.expected[3]}))
        << c.languageCode;
  }
  EXPECT_EQ(WorkFolderLeftovers(), Strings{});
}

TEST_F(OcrRunner, OkWithEmptyTextTwiceIsASuccessWithEmptyText) {
  const std::string helper = InstallHelper();
  // An empty text on the first attempt leads to a second one; two empty answers still count as
  // recognised, and the document is filled because each answer came with XML.
  Script({"ok\t\txml", "ok\t\txml"});
  auto bitmap = testing::BilevelPicture(40, 30);
  LayoutDocument document;

  const OcrResult result = RunOnBitmap(bitmap.get(), helper, &document);
  ASSERT_TRUE(result.recognised);

  EXPECT_EQ(result.text, "");
  EXPECT_FALSE(document.IsEmpty());
  const std::vector<HelperStart> starts = Starts();
  ASSERT_EQ(starts.size(), 2u);
  // The attempt number in the eighth argument counts up: 第1次 and then 第2次.
  EXPECT_EQ(starts[0].args[7], "第1次尝试--scan.tif");
  EXPECT_EQ(starts[1].args[7], "第2次尝试--scan.tif");
  EXPECT_EQ(WorkFolderLeftovers(), Strings{});
}

TEST_F(OcrRunner, TwoFailuresReportTheSecondStatus) {
  const std::string helper = InstallHelper();
  // The status line begins with a two-character code and the reason follows it: "E2第二次失败" gives
  // status "E2" and reason "第二次失败". The "stale" text of the failed second run must not reach the
  // document.
  Script({"E1第一次失败\t-\t-", "E2第二次失败\tstale\t-"});
  auto bitmap = testing::ColourPicture(40, 30);
  LayoutDocument document;

  const OcrResult result = RunOnBitmap(bitmap.get(), helper, &document);
  EXPECT_FALSE(result.recognised);

  EXPECT_EQ(result.status, "E2");
  EXPECT_EQ(result.reason, "第二次失败");
  EXPECT_TRUE(document.IsEmpty());
  EXPECT_EQ(Starts().size(), 2u);
  EXPECT_EQ(WorkFolderLeftovers(), Strings{});
}

// A status file too large to be the helper's answer is not read; the
// report is this process's own and comes whole, with no status code cut off.
TEST_F(OcrRunner, AnAnswerThatCannotBeReadIsReportedWhole) {
  const std::string helper = InstallHelper();
  // 70 * 1024 = 71680 bytes plus the two-letter code is over the 65536-byte limit the reason
  // names.
  const std::string huge = "e4" + std::string(70 * 1024, 'x');
  Script({huge + "\t-\t-", huge + "\t-\t-"});
  auto bitmap = testing::GreyPicture(40, 30);

  const OcrResult result = RunOnBitmap(bitmap.get(), helper, nullptr);

  EXPECT_FALSE(result.recognised);
  // The status is left empty rather than taken from the first bytes of the file.
  EXPECT_EQ(result.status, "");
  EXPECT_TRUE(result.reason.starts_with("文件读取失败!" + OcrWorkFolder())) << result.reason;
  EXPECT_TRUE(result.reason.ends_with(",larger than 65536 bytes")) << result.reason;
  EXPECT_EQ(WorkFolderLeftovers(), Strings{});
}

TEST_F(OcrRunner, HelperWithoutAnswersFailsWithEmptyText) {
  const std::string helper = InstallHelper();
  // A run that gives no status and a run that says ok without any text both fail, so both attempts
  // are used and nothing is reported.
  Script({"-\t-\t-", "ok\t-\t-"});
  auto bitmap = testing::GreyPicture(40, 30);

  const OcrResult result = RunOnBitmap(bitmap.get(), helper, nullptr);
  EXPECT_FALSE(result.recognised);

  EXPECT_EQ(result.status, "");
  EXPECT_EQ(result.reason, "");
  EXPECT_EQ(Starts().size(), 2u);
  EXPECT_EQ(WorkFolderLeftovers(), Strings{});
}

TEST_F(OcrRunner, MissingDocumentIsReportedAndTheNextModeTried) {
  const std::string helper = InstallHelper();
  // The first answer has text but no XML while a document was asked for, so the next mode is tried
  // and its text replaces "first".
  Script({"ok\tfirst\t-", "ok\tsecond\txml"});
  auto bitmap = testing::BilevelPicture(40, 30);
  LayoutDocument document;

  const OcrResult result = RunOnBitmap(bitmap.get(), helper, &document);
  ASSERT_TRUE(result.recognised);

  EXPECT_EQ(result.text, "second");
  EXPECT_EQ(PageText(document), "second");
  EXPECT_EQ(Starts().size(), 2u);
}

TEST_F(OcrRunner, DocumentBesideAnImageIsTakenWithoutRunningTheHelper) {
  const std::string helper = InstallHelper();
  Script({"ok\tfrom the helper\txml"});
  struct Case {
    bool textBeside;
    std::string expectedText;
  };
  // The image file is not a real image, so the result can only come from the files beside it:
  // page.xml always, and page.txt only in the first case.
  for (const Case& c : {Case{true, "旁边的文字"}, Case{false, ""}}) {
    testing::ScratchFolder images;
    const std::string image = images.Write("page.tif", "not an image");
    images.Write("page.xml", DocumentXml("beside"));
    // The text file starts with a UTF-8 byte order mark, which must not appear in the result.
    if (c.textBeside) images.Write("page.txt", "\xEF\xBB\xBF旁边的文字");
    LayoutDocument document;

    const OcrResult result =
        RunOcr({.imagePath = image, .helperPath = helper, .document = &document});

    ASSERT_TRUE(result.recognised);
    EXPECT_EQ(result.text, c.expectedText);
    EXPECT_EQ(PageText(document), "beside");
    // The document beside the image is read, not moved or deleted.
    EXPECT_TRUE(std::filesystem::exists(images.File("page.xml")));
  }
  EXPECT_EQ(Starts().size(), 0u);
}

TEST_F(OcrRunner, ResultsOfAnInterruptedCallAreNotTakenForTheBitmap) {
  const std::string helper = InstallHelper();
  const std::string work = OcrWorkFolder();
  // Files named as this call's own outputs are planted before it starts; the helper must still
  // run, and its fresh answer must win over them.
  testing::WriteFile(work + "qhocr_temp0.xml", DocumentXml("stale page"));
  testing::WriteFile(work + "qhocr_temp0.txt", "stale page");
  testing::WriteFile(work + "qhocr_ocrflag.txt", "ok");
  Script({"ok\tfresh page\txml"});
  auto bitmap = testing::BilevelPicture(40, 30);
  LayoutDocument document;

  const OcrResult result = RunOnBitmap(bitmap.get(), helper, &document);
  ASSERT_TRUE(result.recognised);

  EXPECT_EQ(Starts().size(), 1u);
  EXPECT_EQ(result.text, "fresh page");
  EXPECT_EQ(PageText(document), "fresh page");
  // The planted stale files are gone as well.
  EXPECT_EQ(WorkFolderLeftovers(), Strings{});
}

TEST_F(OcrRunner, HelperPathWithoutFileNameChoosesHmocrWhenPresent) {
  struct Case {
    Strings installed;
    std::string expected;
  };
  // With a folder as the helper path, hmocr is chosen when installed and qhocr otherwise; the work
  // files take the chosen name as their prefix.
  for (const Case& c : {Case{{"qhocr", "hmocr"}, "hmocr"}, Case{{"qhocr"}, "qhocr"}}) {
    // Emptying the folder so that only this case's helpers are installed.
    std::filesystem::remove_all(Folder());
    std::filesystem::remove(Scratch().File("starts.log"));
    for (const std::string& name : c.installed) InstallHelper(name);
    Script({"ok\twords\t-"});
    auto bitmap = testing::BilevelPicture(40, 30);

    const OcrResult result = RunOnBitmap(bitmap.get(), Folder(), nullptr);
    ASSERT_TRUE(result.recognised) << c.expected;

    EXPECT_EQ(result.text, "words");
    const std::vector<HelperStart> starts = Starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, Folder() + c.expected);
    const std::string work = OcrWorkFolder();
    EXPECT_EQ(starts[0].args[0], work + c.expected + "_temp0.tif");
    EXPECT_EQ(starts[0].args[4], work + c.expected + "_temp.tif");
    EXPECT_EQ(WorkFolderLeftovers(), Strings{});
  }
}

// The page image as an outside reader sees it: its TIFF layout and its
// pixels as 8-bit grey or RGB samples.
struct TiffSeen {
  std::string bitsPerSample, samplesPerPixel;
  std::string resolution;  // "x, y" as tiffinfo prints it
  std::string samples;
};

// Parses tiffinfo's output line by line, keeping each value up to its first space, and takes the
// pixels from ImageMagick as raw 8-bit grey or RGB bytes on stdout.
TiffSeen ReadWithOutsideTools(const std::string& path, bool rgb) {
  TiffSeen seen;
  const testing::ToolResult info = testing::RunTool({"tiffinfo", path});
  for (const std::string& line : testing::NonEmptyLines(info.out)) {
    for (const std::string key : {"Bits/Sample: ", "Samples/Pixel: "}) {
      const std::size_t at = line.find(key);
      if (at == std::string::npos) continue;
      std::string value = line.substr(at + key.size());
      value = value.substr(0, value.find(' '));
      (key == "Bits/Sample: " ? seen.bitsPerSample : seen.samplesPerPixel) = value;
    }
    if (line.find("Resolution: ") != std::string::npos) {
      // 12 is the length of "Resolution: "; the value is cut before " (" so that only "x, y
      // pixels/inch" is kept.
      const std::string value = line.substr(line.find("Resolution: ") + 12);
      seen.resolution = value.substr(0, value.find(" ("));
    }
  }
  seen.samples =
      testing::RunTool({"convert", path, "-depth", "8", rgb ? "rgb:-" : "gray:-"}).out;
  return seen;
}

// Renders a Leptonica image as the bytes convert prints: a 1-bit pixel of 1 is black, so it
// becomes 0 and a 0 becomes 255; a 32-bit pixel holds red, green and blue in its top three bytes,
// and the low byte is dropped.
std::string Samples(PIX* pix) {
  std::string samples;
  const int depth = pixGetDepth(pix);
  for (int y = 0; y < static_cast<int>(pixGetHeight(pix)); ++y) {
    for (int x = 0; x < static_cast<int>(pixGetWidth(pix)); ++x) {
      l_uint32 value = 0;
      pixGetPixel(pix, x, y, &value);
      if (depth == 1) {
        samples.push_back(static_cast<char>(value != 0 ? 0 : 255));
      } else if (depth == 8) {
        samples.push_back(static_cast<char>(value));
      } else {
        samples.push_back(static_cast<char>(value >> 24));
        samples.push_back(static_cast<char>((value >> 16) & 255));
        samples.push_back(static_cast<char>((value >> 8) & 255));
      }
    }
  }
  return samples;
}

// Every page is read as it is first, whatever its class: a grey or colour
// page thresholded at 128 loses the light and coloured print the
// recogniser's own binarisation reads. The second attempt, made only when
// the first gave no text, takes the other preparation.
TEST_F(OcrRunner, EveryPageIsReadAsItIsFirst) {
  PIXDOC_REQUIRE_TOOLS("tiffinfo", "convert");
  const std::string helper = InstallHelper();
  // Both answers are empty, so every page gets its second attempt and both modes can be checked.
  Script({"ok\t\t-", "ok\t\t-"});
  const std::string copy = Scratch().File("page image seen.tif");
  ::setenv("PIXDOC_STANDIN_COPY", copy.c_str(), 1);
  const std::string files = Scratch().MakeFolder("images");
  testing::WriteTiff(files + "bw.tif", {testing::GeneratedPage(1, 1, 20, 10)});
  testing::WriteTiff(files + "rgb.tif", {testing::GeneratedPage(8, 3, 20, 10)});
  testing::WriteTiff(files + "grey.tif", {testing::GeneratedPage(8, 1, 20, 10)});
  auto photo = testing::ColourPicture(20, 10);
  ASSERT_EQ(pixWriteJpeg((files + "photo.jpg").c_str(), photo.get(), 90, 0), 0);
  auto bilevel = testing::BilevelPicture(30, 20);
  auto colour = testing::ColourPicture(30, 20);
  auto grey = testing::GreyPicture(30, 20);
  // The page keeps its resolution: a recogniser judges glyph sizes by it.
  pixSetResolution(bilevel.get(), 300, 300);
  pixSetResolution(colour.get(), 200, 200);
  pixSetResolution(grey.get(), 150, 150);
  struct Case {
    const char* name;
    PIX* bitmap;
    std::string image;
    Strings modes;
    std::string bits, samples;  // of the page image written for a bitmap
  };
  // The missing file still gets modes "0" then "2": the mode does not depend on reading the image
  // first.
  const Case cases[] = {
      {"bilevel bitmap", bilevel.get(), {}, {"0", "2"}, "1", "1"},
      {"colour bitmap", colour.get(), {}, {"0", "2"}, "8", "3"},
      {"grey bitmap", grey.get(), {}, {"0", "2"}, "8", "1"},
      {"bilevel TIFF", nullptr, files + "bw.tif", {"0", "2"}, {}, {}},
      {"RGB TIFF", nullptr, files + "rgb.tif", {"0", "2"}, {}, {}},
      {"grey TIFF", nullptr, files + "grey.tif", {"0", "2"}, {}, {}},
      {"JPEG", nullptr, files + "photo.jpg", {"0", "2"}, {}, {}},
      {"missing file", nullptr, files + "missing.tif", {"0", "2"}, {}, {}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Scratch().File("starts.log"));
    std::filesystem::remove(copy);
    ASSERT_TRUE(RunOcr({.bitmap = c.bitmap, .imagePath = c.image, .caption = "x",
                        .helperPath = helper})
                    .recognised)
        << c.name;
    const std::vector<HelperStart> starts = Starts();
    ASSERT_EQ(starts.size(), 2u) << c.name;
    EXPECT_EQ((Strings{starts[0].args[2], starts[1].args[2]}), c.modes) << c.name;
    if (c.bitmap != nullptr) {
      // RGB samples are compared only for 32-bit bitmaps; 1-bit and 8-bit bitmaps are compared as
      // grey.
      const TiffSeen seen = ReadWithOutsideTools(copy, pixGetDepth(c.bitmap) == 32);
      EXPECT_EQ(seen.bitsPerSample, c.bits) << c.name;
      EXPECT_EQ(seen.samplesPerPixel, c.samples) << c.name;
      EXPECT_EQ(seen.samples, Samples(c.bitmap)) << c.name;
      // Each bitmap was given equal x and y resolutions, so the x value alone builds the expected
      // "x, y" text.
      const std::string dpi = std::to_string(pixGetXRes(c.bitmap));
      EXPECT_EQ(seen.resolution, dpi + ", " + dpi + " pixels/inch") << c.name;
    }
  }
  EXPECT_EQ(WorkFolderLeftovers(), Strings{});
}

TEST_F(OcrRunner, AnotherRunsCopyOfTheHelperKeepsRunning) {
  const std::string helper = InstallHelper();
  os::ChildProcess otherRun;
  std::string error;
  // A second copy of the same helper is started and made to hang, as another run's helper would
  // be.
  ASSERT_TRUE(otherRun.Start(helper, {}, {.stdoutPath = {}, .stderrPath = {},
                                          .extraEnvironment = {"PIXDOC_STANDIN_HANG=1"}},
                             error))
      << error;
  Script({"ok\tmine\t-"});
  auto bitmap = testing::BilevelPicture(40, 30);

  const OcrResult result = RunOnBitmap(bitmap.get(), helper, nullptr);
  ASSERT_TRUE(result.recognised);

  EXPECT_EQ(result.text, "mine");
  // WaitFor(0) returning false means the other copy is still running after this call finished; the
  // runner must not stop helpers it did not start.
  EXPECT_FALSE(otherRun.WaitFor(0)) << "another run's helper was stopped";
  // Killed here so that the hanging copy does not outlive the test.
  otherRun.Kill();
}

TEST_F(OcrRunner, EachThreadHasAWorkFolderOfItsOwn) {
  const std::string mine = OcrWorkFolder();
  std::string other;
  // The worker thread's folder is asked for and kept after the thread ends.
  std::thread worker([&other] { other = OcrWorkFolder(); });
  worker.join();

  EXPECT_NE(other, mine);
  EXPECT_EQ(OcrWorkFolder(), mine);
  // The other thread's folder still exists after that thread has ended.
  EXPECT_TRUE(std::filesystem::is_directory(other));
  EXPECT_TRUE(std::filesystem::is_directory(mine));
}

}  // namespace
}  // namespace pixdoc::ocr
