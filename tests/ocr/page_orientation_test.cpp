// Which way up a page stands, decided in-process on pages in all four
// turns: made A4 pages at low resolutions (where print shrunk for a quick
// look is no longer legible), colour and fine-mode fax pages, and real
// scans of the corpus (bilevel, grey, colour, with and without a
// resolution); and pages that have no right turn, which stay as they are.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/imaging/pix_ptr.h"
#include "platform/ocrengine/orientation_reader.h"
#include "src/ocr/layout/layout_document.h"
#include "src/ocr/page/page_orientation.h"
#include "src/ocr/page/recognizer.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"

namespace {

using pixdoc::imaging::PixPtr;
using pixdoc::testing::RunTool;

const std::string kRealScans = std::string(PIXDOC_SOURCE_DIR) + "/tests/data/real_scans/";
const std::string kFonts = "/usr/share/fonts/truetype/dejavu/";
const char* const kText =
    "The archive keeps every scanned page of the county records.\n"
    "Operators search the documents by name, date and place.\n"
    "A clean copy of each page is stored beside the original scan.\n"
    "Old letters from the harbour office were filed in the spring.\n"
    "The board asked for a report on the damaged volumes by May.\n"
    "Each folder holds the pages of one year in the order of filing.";

class PageOrientation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pixdoc::ocrengine::OrientationModelInstalled()) {
      GTEST_SKIP() << "the orientation model is not installed";
    }
  }

  // An A4 page of 11 pt print at `dpi`: five blocks of the six lines of
  // kText in `font`, as the ImageMagick command line `finish` writes it.
  std::string MadePage(const std::string& name, int dpi, const std::string& font,
                       const std::vector<std::string>& finish) {
    const std::string path = scratch_.File(name);
    const int width = dpi * 827 / 100, height = dpi * 1169 / 100, margin = dpi * 2 / 3;
    std::vector<std::string> args = {
        "convert", "-density", std::to_string(dpi), "-font", kFonts + font, "-pointsize", "11",
        std::string("label:") + kText, "-gravity", "northwest", "-background", "white",
        "-splice", "0x" + std::to_string(dpi / 6), "-duplicate", "4", "-append", "-splice",
        std::to_string(margin) + "x" + std::to_string(margin), "-extent",
        std::to_string(width) + "x" + std::to_string(height)};
    args.insert(args.end(), finish.begin(), finish.end());
    args.push_back(path);
    const auto made = RunTool(args);
    EXPECT_EQ(made.status, 0) << made.err;
    return path;
  }

  // Calls `check` with each page of `paths` turned clockwise by 0, 90, 180
  // and 270 degrees.
  static void ForEachTurn(const std::vector<std::string>& paths,
                          const std::function<void(PIX*, int)>& check) {
    for (const std::string& path : paths) {
      SCOPED_TRACE(path);
      const PixPtr page(pixRead(path.c_str()));
      ASSERT_TRUE(page);
      for (const int turn : {0, 90, 180, 270}) {
        SCOPED_TRACE(turn);
        const PixPtr turned = pixdoc::ocr::TurnedPage(page.get(), turn);
        check(turned.get(), turn);
      }
    }
  }

  pixdoc::testing::ScratchFolder scratch_;
};

// Every turn of every page of text is found, upright pages included; the
// turn is what makes the page upright (a page turned clockwise by 90 is
// made upright by 270).
TEST_F(PageOrientation, PagesOfTextAreFoundInEachTurn) {
  PIXDOC_REQUIRE_TOOLS("convert");
  const std::vector<std::string> pages = {
      // Made pages that a quick look at half resolution read wrongly.
      MadePage("bw-150-sans.tif", 150, "DejaVuSans.ttf",
               {"-threshold", "50%", "-type", "bilevel", "-compress", "group4", "-units",
                "PixelsPerInch", "-density", "150"}),
      MadePage("bw-200-oblique.tif", 200, "DejaVuSans-Oblique.ttf",
               {"-threshold", "50%", "-type", "bilevel", "-compress", "group4", "-units",
                "PixelsPerInch", "-density", "200"}),
      MadePage("colour-150-sans.jpg", 150, "DejaVuSans.ttf",
               {"+level-colors", "rgb(20,30,110),rgb(250,243,220)", "-quality", "85", "-units",
                "PixelsPerInch", "-density", "150"}),
      MadePage("fax-fine-serif.tif", 200, "DejaVuSerif.ttf",
               {"-resize", "1728x2292!", "-threshold", "50%", "-type", "bilevel", "-compress",
                "fax", "-units", "PixelsPerInch", "-density", "204x196"}),
      // Real scans: a bilevel article page at 300 dpi, a fax page stating
      // no resolution, a grey page, colour book pages with and without one.
      kRealScans + "8087_054.3B.tif",
      kRealScans + "ccitt1.pbm",
      kRealScans + "german.png",
      kRealScans + "w91frag.jpg",
      kRealScans + "zanotti-78.jpg",
  };
  ForEachTurn(pages, [](PIX* turned, int turn) {
    EXPECT_EQ(pixdoc::ocr::PageUprightTurn(turned), (360 - turn) % 360);
  });
}

// A false turn is worse than none: pages without enough text, and a wide
// page whose lines run across it, stay as they are in every turn that
// leaves them without a right one.
TEST_F(PageOrientation, PagesWithoutARightTurnStayAsTheyAre) {
  PIXDOC_REQUIRE_TOOLS("convert");
  const std::string landscape =
      MadePage("landscape.tif", 150, "DejaVuSans.ttf",
               {"-crop", "1240x850+0+0", "+repage", "-extent", "1754x1240", "-threshold", "50%",
                "-type", "bilevel", "-compress", "group4"});
  const std::vector<std::vector<std::string>> makers = {
      {"convert", "-size", "2480x3508", "xc:white", "-monochrome", scratch_.File("blank.tif")},
      {"convert", "-seed", "7", "-size", "1240x1754", "plasma:fractal", "-blur", "0x2",
       scratch_.File("photo.jpg")},
      {"convert", "-seed", "11", "-size", "1240x1754", "plasma:fractal", "-colorspace", "gray",
       "-threshold", "50%", "-type", "bilevel", scratch_.File("noise.tif")},
  };
  for (const auto& maker : makers) ASSERT_EQ(RunTool(maker).status, 0) << maker.back();
  const std::vector<std::string> pages = {
      landscape,
      scratch_.File("blank.tif"),
      scratch_.File("photo.jpg"),
      scratch_.File("noise.tif"),
      // Real pages without running text: a form, ruled tables, a test chart;
      // the engine's full reading takes one of the tables for upside down.
      kRealScans + "form1.tif",
      kRealScans + "table.15.tif",
      kRealScans + "table.27.tif",
      kRealScans + "testfax4.tiff",
  };
  for (const std::string& path : pages) {
    SCOPED_TRACE(path);
    const PixPtr page(pixRead(path.c_str()));
    ASSERT_TRUE(page);
    EXPECT_EQ(pixdoc::ocr::PageUprightTurn(page.get()), 0);
  }
}

// The recognition of a page as it stands settles it upright only when its
// words read so beyond doubt; a page upside down or turned by a quarter
// (which the recogniser may read as vertical text, in tall words) goes on
// to the full reading, which decides as it would without the words. The
// real pages include ones whose quick reading is unsure (the 300 dpi
// article page feyn, the faded clipping lighttext, the fax page ccitt1).
TEST_F(PageOrientation, RecognisedWordsSettleOnlyUprightPages) {
  const std::vector<std::string> pages = {
      kRealScans + "feyn.tif",
      kRealScans + "lighttext.jpg",
      kRealScans + "ccitt1.pbm",
      kRealScans + "eurotext.tif",
  };
  ForEachTurn(pages, [&](PIX* turned, int turn) {
    pixdoc::ocr::RecognizeOptions options;
    options.bitmap = turned;
    options.tempPath = scratch_.File("recognised.tif");
    options.languageIndex = 2;  // English
    pixdoc::ocr::LayoutDocument words;
    std::string text;
    ASSERT_TRUE(pixdoc::ocr::RecognizePage(options, text, &words));
    EXPECT_EQ(pixdoc::ocr::ReadsUpright(words), turn == 0);
    // The words spare the full reading; they never change the decision
    // (lighttext turned by 270 stays unturned either way: the engine's
    // full reading is unsure of it).
    EXPECT_EQ(pixdoc::ocr::PageUprightTurn(turned, [&] { return &words; }),
              pixdoc::ocr::PageUprightTurn(turned));
  });
}

// A proposed turn is kept only when the page's words confirm it: real
// pages read upright against their reading upside down and turned by a
// quarter, each way round. The faded clipping and the fax page are pages
// whose orientation readings are unsure.
TEST_F(PageOrientation, WordsConfirmOnlyTheRightTurn) {
  const auto read = [&](PIX* page) {
    pixdoc::ocr::RecognizeOptions options;
    options.bitmap = page;
    options.tempPath = scratch_.File("recognised.tif");
    options.languageIndex = 2;  // English
    pixdoc::ocr::LayoutDocument words;
    std::string text;
    EXPECT_TRUE(pixdoc::ocr::RecognizePage(options, text, &words));
    return words;
  };
  using pixdoc::ocr::TurnByWords;
  for (const std::string name : {"lighttext.jpg", "ccitt1.pbm"}) {
    SCOPED_TRACE(name);
    const PixPtr page(pixRead((kRealScans + name).c_str()));
    ASSERT_TRUE(page);
    const pixdoc::ocr::LayoutDocument upright = read(page.get());
    for (const int turn : {90, 180}) {
      SCOPED_TRACE(turn);
      const PixPtr turned = pixdoc::ocr::TurnedPage(page.get(), turn);
      const pixdoc::ocr::LayoutDocument asTurned = read(turned.get());
      // The page fed turned, proposed turned back upright.
      EXPECT_EQ(pixdoc::ocr::CompareTurnByWords(asTurned, upright), TurnByWords::Turned);
      // The page fed upright, proposed turned.
      EXPECT_EQ(pixdoc::ocr::CompareTurnByWords(upright, asTurned), TurnByWords::AsItIs);
    }
  }
}

// The margin by which a turned page must read better, on documents made to
// sit on it: half as many confidently read letters again, and 20 more.
TEST(CompareTurnByWords, KeepsATurnOnlyWhenItReadsClearlyBetter) {
  // `count` words of `text` read with confidence `conf`.
  const auto words = [](int count, const char* text, int conf) {
    std::string xml = "<Data><Area Left=\"0\" Top=\"0\">";
    for (int i = 0; i < count; ++i) {
      xml += "<Word LineId=\"0\" RegionId=\"0\" Left=\"0\" Top=\"0\" Right=\"9\" "
             "Bottom=\"9\" Text=\"" + std::string(text) + "\" Conf=\"" +
             std::to_string(conf) + "\"/>";
    }
    pixdoc::ocr::LayoutDocument document;
    document.LoadText(xml + "</Area></Data>", "test");
    return document;
  };
  using pixdoc::ocr::TurnByWords;
  const struct {
    const char* name;
    pixdoc::ocr::LayoutDocument asItIs, turned;
    TurnByWords verdict;
  } cases[] = {
      {"turned reads 60 letters against 40", words(10, "four", 90), words(15, "four", 90),
       TurnByWords::Turned},
      {"turned reads 56 letters against 40", words(10, "four", 90), words(14, "four", 90),
       TurnByWords::Unsure},
      {"as it is reads 60 against 40", words(15, "four", 90), words(10, "four", 90),
       TurnByWords::AsItIs},
      {"a lead of 16 letters only", words(0, "four", 90), words(4, "four", 90),
       TurnByWords::Unsure},
      {"a lead of 20 letters", words(0, "four", 90), words(5, "four", 90), TurnByWords::Turned},
      {"unsure words do not count", words(10, "four", 90), words(40, "four", 49),
       TurnByWords::AsItIs},
      {"characters of Chinese count one each", words(2, "档案馆", 90), words(10, "档案馆", 60),
       TurnByWords::Turned},
      {"nothing read either way", words(0, "four", 90), words(0, "four", 90),
       TurnByWords::Unsure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pixdoc::ocr::CompareTurnByWords(c.asItIs, c.turned), c.verdict);
  }
}

// The bounds of "upright by its words", on documents made to sit on them.
TEST(ReadsUpright, NeedsManyConfidentWideWords) {
  // `count` words of `text`, each `width` x `height` pixels, read with
  // confidence `conf` (none when negative), `extra` added to each.
  const auto words = [](int count, const char* text, int width, int height, int conf,
                        const std::string& extra = {}) {
    std::string xml;
    for (int i = 0; i < count; ++i) {
      xml += "<Word LineId=\"" + std::to_string(i) + "\" RegionId=\"0\" Left=\"10\" Top=\"" +
             std::to_string(100 * i) + "\" Right=\"" + std::to_string(10 + width) +
             "\" Bottom=\"" + std::to_string(100 * i + height) + "\" Text=\"" + text + "\"" +
             (conf >= 0 ? " Conf=\"" + std::to_string(conf) + "\"" : std::string()) + extra +
             "/>";
    }
    return xml;
  };
  const struct {
    const char* name;
    std::string words;
    bool upright;
  } cases[] = {
      {"twenty wide words read surely", words(20, "page", 80, 20, 85), true},
      {"words of another script", words(20, "档案馆", 80, 20, 96), true},
      {"one word too few", words(19, "page", 80, 20, 96), false},
      {"read with too little confidence", words(40, "page", 80, 20, 84), false},
      {"taller than wide (lines read as vertical text)", words(40, "page", 20, 80, 96), false},
      {"set in a vertical column", words(40, "page", 80, 20, 96, " Vertical=\"1\""), false},
      {"too few of them wide", words(30, "page", 80, 20, 96) + words(4, "page", 20, 80, 96),
       false},
      {"a few tall words among many wide", words(30, "page", 80, 20, 96) + words(3, "page", 20, 80, 96),
       true},
      {"short words only", words(40, "of", 80, 20, 96), false},
      {"no confidence given", words(40, "page", 80, 20, -1), false},
      {"half sure, half not", words(20, "page", 80, 20, 96) + words(21, "page", 80, 20, 30), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pixdoc::ocr::LayoutDocument document;
    document.LoadText("<Data><Area Left=\"0\" Top=\"0\">" + c.words + "</Area></Data>", "test");
    EXPECT_EQ(pixdoc::ocr::ReadsUpright(document), c.upright);
  }
  EXPECT_FALSE(pixdoc::ocr::ReadsUpright(pixdoc::ocr::LayoutDocument()));
}

// The quick reading halves only pages large enough for their print to stay
// legible: A4 and Letter at 300 dpi and more, not at 200 dpi or a fax; the
// full reading halves only pages of twice that size (600 dpi).
TEST_F(PageOrientation, OnlyLargePagesAreHalved) {
  const struct {
    int width, height;
    bool quickHalved, fullHalved;
  } cases[] = {{2480, 3508, true, false}, {3508, 2480, true, false}, {2550, 3300, true, false},
               {1654, 2339, false, false}, {1728, 2292, false, false}, {2339, 1654, false, false},
               {1024, 800, false, false},  {4960, 7016, true, true},   {4800, 4800, true, true},
               {4799, 6000, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const PixPtr page(pixCreate(c.width, c.height, 1));
    ASSERT_TRUE(page);
    EXPECT_EQ(pixdoc::ocr::QuickReadingEffort(page.get()).halfScale, c.quickHalved);
    EXPECT_EQ(pixdoc::ocr::FullReadingEffort(page.get()).halfScale, c.fullHalved);
  }
}

}  // namespace
