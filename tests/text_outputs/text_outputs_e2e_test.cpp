// Whole runs of pixdoc-cli with --text-outputs: every PDF of every route and
// language gets its ALTO, hOCR and plain text, judged by outside tools.
// ALTO is validated against the published 4.4 schema; every word box of
// ALTO and hOCR must lie, by at least 0.8 of its area, in the box pdftotext
// gives the same word in the PDF (mutool for vertical columns); the plain text must be the PDF's text
// layer in content order (pdftotext -raw), page by page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/ocrengine/rendered_pages.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/private_home.h"
#include "tests/support/scratch_folder.h"
#include "tests/text_outputs/text_output_checks.h"

namespace pixdoc::ocr {
namespace {

namespace fs = std::filesystem;
using pixdoc::testing::ReadFile;
using pixdoc::testing::RunTool;
using pixdoc::testing::ToolResult;

const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";
const std::string kRealScans = std::string(PIXDOC_SOURCE_DIR) + "/tests/data/real_scans/";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char* const kUMing = "/usr/share/fonts/truetype/arphic/uming.ttc";
const char* const kBatang = "/usr/share/fonts/truetype/unfonts-core/UnBatang.ttf";

const std::vector<std::string> kEnglish = {
    "The harbour town woke slowly that morning.", "Fishermen hauled their nets along",
    "the quay, arguing about the weather and", "the price of fuel, while the first ferry",
    "sounded its horn beyond the breakwater."};
const std::vector<std::string> kEnglishSecond = {
    "Archives keep the letters of the county", "in boxes sorted by name and by year."};

// Text without blanks, line breaks and form feeds.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\n' && c != '\f' && c != '\r' && c != '\t') out += c;
  }
  return out;
}

std::vector<std::string> SplitPages(const std::string& text) {
  std::vector<std::string> pages(1);
  for (const char c : text) {
    if (c == '\f') {
      pages.emplace_back();
    } else {
      pages.back() += c;
    }
  }
  return pages;
}

std::vector<std::string> Blanked(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text + " ") {
    if (c == ' ' || c == '\n' || c == '\f' || c == '\r' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

class TextOutputsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pixdoc-cli is not built";
    PIXDOC_REQUIRE_TOOLS("convert", "xmllint", "pdftotext", "qpdf", "mutool");
    home_.emplace(scratch_.File("private"));
  }
  void TearDown() override { home_.reset(); }

  // Converts the folder `in` into `out` with a text layer in `language`.
  void Convert(const std::string& in, const std::string& out, const std::string& language,
               std::vector<std::string> options = {"--text-outputs", "alto,hocr,txt"}) {
    std::vector<std::string> argv = {kCli,       "convert",    in,          out, "--log-dir",
                                      scratch_.File("logs"), "--two-layer", "--ocr-lang",
                                      language,  "--masks",    "*.tif,*.jpg,*.png,*.pbm"};
    argv.insert(argv.end(), options.begin(), options.end());
    const ToolResult r = RunTool(argv);
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.out << r.err;
  }

  // Judges the three files beside `pdf`; returns the plain text.
  // `vertical`: the page is set in vertical columns, whose boxes mutool
  // gives where pdftotext's are off (text_output_checks.h). `realScan`: a
  // page no one here made.
  std::string Judge(const std::string& pdf, bool perCharacter, bool vertical, bool realScan) {
    SCOPED_TRACE(pdf);
    const std::string base = pdf.substr(0, pdf.size() - 4);
    const ToolResult check = RunTool({"qpdf", "--check", pdf});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const std::vector<PdfPageWords> shown = vertical ? MutoolLines(pdf) : PdfWords(pdf);
    EXPECT_FALSE(shown.empty());

    const ToolResult valid = ValidateAlto(base + ".alto.xml");
    EXPECT_EQ(valid.status, 0) << valid.err;
    const AltoDocument alto = ReadAlto(base + ".alto.xml");
    std::vector<PageOfWords> altoPages;
    int altoWords = 0;
    for (const AltoPageRead& page : alto.pages) {
      altoPages.push_back({page.width, page.height, page.turn, page.words});
      altoWords += static_cast<int>(page.words.size());
    }
    EXPECT_GT(altoWords, 0);
    // The files keep the recogniser's boxes, and the text layer does not
    // always show a word over all of its box. In a vertical column it lets
    // a word follow the one before it when its box starts less than three
    // characters further down (so that no gap reads as a blank): where the
    // recogniser missed a character, such a word stands a little above its
    // box; one word in twenty may be off that way. On a real scan a
    // one-letter word can be drawn narrower than its box (one in 284 on the
    // fax page): one word in a hundred.
    const std::size_t allowed = vertical   ? static_cast<std::size_t>(altoWords / 20)
                                : realScan ? static_cast<std::size_t>(altoWords / 100)
                                           : 0;
    const std::vector<std::string> altoMisplaced = MisplacedWords(altoPages, shown, 0.8);
    EXPECT_LE(altoMisplaced.size(), allowed)
        << altoMisplaced.size() << " of " << altoWords
        << " ALTO words, first: " << altoMisplaced.front();

    const ToolResult wellFormed = RunTool({"xmllint", "--nonet", "--noout", base + ".hocr"});
    EXPECT_EQ(wellFormed.status, 0) << wellFormed.err;
    const std::vector<HocrPageRead> hocr = ReadHocr(base + ".hocr");
    std::vector<PageOfWords> hocrPages;
    for (std::size_t p = 0; p < hocr.size(); ++p) {
      EXPECT_EQ(hocr[p].ppageno, static_cast<int>(p));
      EXPECT_EQ(hocr[p].image, fs::path(sourceOf_(pdf)).filename().string());
      std::vector<AltoWord> words;
      for (const HocrWord& word : hocr[p].words) {
        words.push_back({word.text, word.box});
        EXPECT_GE(word.confidence, 0);
      }
      hocrPages.push_back({hocr[p].width, hocr[p].height, hocr[p].turn, words});
      // Both files describe the same page the same way.
      if (p < alto.pages.size()) {
        EXPECT_EQ(hocr[p].turn, alto.pages[p].turn);
        EXPECT_EQ(hocr[p].words.size(), alto.pages[p].words.size());
      }
    }
    const std::vector<std::string> hocrMisplaced = MisplacedWords(hocrPages, shown, 0.8);
    EXPECT_LE(hocrMisplaced.size(), allowed)
        << hocrMisplaced.size() << " hOCR words, first: " << hocrMisplaced.front();

    // The plain text is the words of the text layer, page by page, in the
    // order the page shows them (pdftotext -raw): all its characters in
    // that order, and where words are set apart by blanks, the same words.
    const std::string text = ReadFile(base + ".txt");
    const std::vector<PdfPageWords> layer = PdfWords(pdf, true);
    const std::vector<std::string> textPages = SplitPages(text);
    EXPECT_EQ(textPages.size(), layer.size());
    for (std::size_t p = 0; p < std::min(textPages.size(), layer.size()); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      std::vector<std::string> words;
      for (const AltoWord& word : layer[p].words) words.push_back(word.text);
      std::string joined;
      for (const std::string& word : words) joined += word;
      EXPECT_EQ(Squeezed(textPages[p]), joined);
      if (!perCharacter) {
        EXPECT_EQ(Blanked(textPages[p]), words);
      }
    }
    return text;
  }

  pixdoc::testing::ScratchFolder scratch_;
  std::optional<pixdoc::testing::PrivateHome> home_;
  // The source image of a PDF of the run being judged.
  std::function<std::string(const std::string&)> sourceOf_;
};

TEST_F(TextOutputsEndToEnd, EveryRouteAndLanguageGetsValidFilesOverItsWords) {
  struct Page {
    std::string name;
    std::vector<std::vector<std::string>> pages;  // rendered pages, one frame each
    bool vertical = false;
    int rotate = 0;  // degrees clockwise ImageMagick turns the rendered page
    std::string colour;  // a colour copy of the page in this format ("jpg", "png")
  };
  struct Run {
    const char* name;
    const char* language;
    const char* font;
    bool perCharacter;
    std::vector<std::string> options;  // beyond --text-outputs
    std::vector<Page> pages;
    std::vector<std::string> realScans;
  };
  const std::vector<Run> runs = {
      {"english", "2", kDejaVu, false, {},
       {{"page", {kEnglish}},
        {"turned", {kEnglish}, false, 90},
        {"upside", {kEnglish}, false, 180},
        {"pages", {kEnglish, kEnglishSecond}},
        {"colour", {kEnglish}, false, 0, "jpg"}},
       {"phototest.tif", "viewfax.tif"}},
      {"english-g4-jpeg-mrc", "2", kDejaVu, false, {"--bw-g4", "--colour-jpeg"},
       {{"page", {kEnglish}}, {"colour", {kEnglish}, false, 0, "png"}}, {}},
      {"chinese", "0", kUMing, true, {"--colour-mrc"},
       {{"page",
         {{"清晨的城市还没有完全醒来，街道上只有", "几辆公交车缓缓驶过。早点铺的老板已经",
           "开始忙碌，豆浆和油条的香味飘满小巷。"}}},
        {"colour", {{"学生们背着书包走向学校，老人们在公园", "里打太极拳，一天的生活就这样开始了。"}},
         false, 0, "png"}},
       {}},
      {"vertical", "1", kUMing, true, {},
       {{"columns",
         // Four columns: the recogniser takes a page of three for lines
         // written sideways.
         {{"檔案館保存了全縣記錄的每一頁", "工作人員按照姓名和日期檢索文件",
           "港務局的舊信件在春天已經歸檔", "委員會要求在五月之前提交報告"}},
         true}},
       {}},
      {"japanese", "4", kUMing, true, {},
       {{"columns",
         {{"資料館は町の記録を保管しています", "職員は名前と日付で書類を探します",
           "港の事務所の古い手紙は春に整理されました", "委員会は五月までに報告を求めました"}},
         true}},
       {}},
      {"french", "6", kDejaVu, false, {}, {}, {"ccitt4.pbm"}},
      {"korean", "3", kBatang, false, {},
       {{"page", {{"아침 도시는 천천히 깨어났다", "어부들은 그물을 끌어올리며", "날씨에 대해 이야기했다"}}}},
       {}},
      {"russian", "5", kDejaVu, false, {},
       {{"page", {{"Утром город медленно просыпался после", "долгой зимней ночи. Рыбаки вытаскивали"}}}},
       {}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    const std::string in = scratch_.File(std::string("in_") + run.name) + "/";
    const std::string out = scratch_.File(std::string("out_") + run.name) + "/";
    fs::create_directories(in);
    for (const Page& page : run.pages) {
      std::vector<std::string> frames;
      for (std::size_t f = 0; f < page.pages.size(); ++f) {
        const std::string frame = in + page.name + "_" + std::to_string(f) + ".frame";
        const bool rendered =
            page.vertical ? pixdoc::testing::RenderVerticalPage(frame + ".tif", run.font,
                                                                page.pages[f])
                          : pixdoc::testing::RenderPage(frame + ".tif", run.font, page.pages[f]);
        ASSERT_TRUE(rendered);
        frames.push_back(frame + ".tif");
      }
      std::vector<std::string> make = {"convert"};
      make.insert(make.end(), frames.begin(), frames.end());
      if (page.rotate != 0) make.insert(make.end(), {"-rotate", std::to_string(page.rotate)});
      if (page.colour.empty()) {
        make.insert(make.end(), {"-compress", "group4", in + page.name + ".tif"});
      } else {
        // A colour scan: the page on cream paper, its ink dark blue.
        make.insert(make.end(), {"+level-colors", "navy,ivory", "-type", "TrueColor",
                                 in + page.name + "." + page.colour});
      }
      ASSERT_EQ(RunTool(make).status, 0);
      for (const std::string& frame : frames) fs::remove(frame);
    }
    for (const std::string& scan : run.realScans) fs::copy_file(kRealScans + scan, in + scan);
    std::vector<std::string> options = {"--text-outputs", "alto,hocr,txt"};
    options.insert(options.end(), run.options.begin(), run.options.end());
    Convert(in, out, run.language, options);

    std::map<std::string, std::string> sources;
    for (const auto& entry : fs::directory_iterator(in)) {
      sources[entry.path().stem().string()] = entry.path().string();
    }
    sourceOf_ = [&](const std::string& pdf) { return sources[fs::path(pdf).stem().string()]; };
    for (const auto& [stem, source] : sources) {
      const std::string pdf = out + stem + ".pdf";
      ASSERT_TRUE(fs::exists(pdf)) << pdf;
      const bool vertical = std::string(run.name) == "vertical" || std::string(run.name) == "japanese";
      const bool realScan = std::find(run.realScans.begin(), run.realScans.end(),
                                      fs::path(source).filename().string()) != run.realScans.end();
      const std::string text = Judge(pdf, run.perCharacter, vertical, realScan);
      if (run.perCharacter) {
        // No blank inside Chinese text.
        EXPECT_EQ(text.find(' '), std::string::npos) << text;
      }
    }
    if (std::string(run.name) == "vertical") {
      // Every column a line of its own, right to left, top to bottom.
      const std::vector<std::string> lines = Blanked(ReadFile(out + "columns.txt"));
      ASSERT_EQ(lines.size(), 4u);
      EXPECT_TRUE(lines[0].starts_with("檔案館")) << lines[0];
      EXPECT_TRUE(lines[3].starts_with("委員會")) << lines[3];
      EXPECT_NE(ReadFile(out + "columns.alto.xml").find("BASEDIRECTION=\"ttb\""), std::string::npos);
    }
    // The turned pages state their turn; the two-frame image has two pages.
    if (std::string(run.name) == "english") {
      EXPECT_EQ(ReadAlto(out + "turned.alto.xml").pages.at(0).turn, 270);
      EXPECT_EQ(ReadAlto(out + "upside.alto.xml").pages.at(0).turn, 180);
      EXPECT_EQ(ReadAlto(out + "pages.alto.xml").pages.size(), 2u);
      EXPECT_EQ(SplitPages(ReadFile(out + "pages.txt")).size(), 2u);
    }
  }
}

// The files are asked for; without a text layer, or without the option,
// none is written, and the PDF is the same.
TEST_F(TextOutputsEndToEnd, NoTextLayerOrNoOptionMeansNoFiles) {
  const std::string in = scratch_.File("in") + "/";
  fs::create_directories(in);
  ASSERT_TRUE(pixdoc::testing::RenderPage(in + "a.tif", kDejaVu, kEnglishSecond));
  Convert(in, scratch_.File("plain") + "/", "2", {});
  const ToolResult r = RunTool({kCli, "convert", in, scratch_.File("none") + "/", "--log-dir",
                                scratch_.File("logs"), "--text-outputs", "alto,hocr,txt"});
  EXPECT_TRUE(r.status == 0 || r.status == 1) << r.out << r.err;
  for (const char* folder : {"plain", "none"}) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch_.File(folder))) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"a.pdf"}) << folder;
  }
  // Only the asked kinds.
  Convert(in, scratch_.File("some") + "/", "2", {"--text-outputs", "txt"});
  EXPECT_TRUE(fs::exists(scratch_.File("some") + "/a.txt"));
  EXPECT_FALSE(fs::exists(scratch_.File("some") + "/a.hocr"));
  EXPECT_FALSE(fs::exists(scratch_.File("some") + "/a.alto.xml"));
  // The PDF does not change with the text files.
  EXPECT_EQ(ReadFile(scratch_.File("some") + "/a.pdf").size(),
            ReadFile(scratch_.File("plain") + "/a.pdf").size());
}

// A text file that cannot be written fails its image with the file's name,
// and nothing of it is left: no PDF, no text file, no hidden file.
TEST_F(TextOutputsEndToEnd, AFileThatCannotBeWrittenFailsTheImageAndLeavesNothing) {
  const std::string in = scratch_.File("in") + "/";
  const std::string out = scratch_.File("out") + "/";
  fs::create_directories(in);
  fs::create_directories(out + "a.hocr");  // a folder where the file would go
  ASSERT_TRUE(pixdoc::testing::RenderPage(in + "a.tif", kDejaVu, kEnglishSecond));
  const ToolResult r = RunTool({kCli, "convert", in, out, "--log-dir", scratch_.File("logs"),
                                "--two-layer", "--ocr-lang", "2", "--text-outputs",
                                "alto,hocr,txt"});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("文本文件保存失败!" + out + "a.hocr"), std::string::npos)
      << r.out << r.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"a.hocr"});
}

// A layout document beside the image is the page's text: the files carry
// its words, and name no recogniser.
TEST_F(TextOutputsEndToEnd, WordsOfADocumentBesideTheImageGoIntoTheFiles) {
  const std::string in = scratch_.File("in") + "/";
  const std::string out = scratch_.File("out") + "/";
  fs::create_directories(in);
  ASSERT_EQ(RunTool({"convert", "-size", "600x400", "xc:white", "-compress", "group4",
                     in + "form.tif"})
                .status,
            0);
  pixdoc::testing::WriteFile(
      in + "form.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><Data><Area Left=\"0\" Top=\"0\">"
      "<Word LineId=\"0\" RegionId=\"0\" Left=\"50\" Top=\"40\" Right=\"150\" Bottom=\"70\" "
      "Text=\"Invoice\"/>"
      "<Word LineId=\"0\" RegionId=\"0\" Left=\"170\" Top=\"40\" Right=\"260\" Bottom=\"70\" "
      "Text=\"2024\"/></Area></Data>");
  Convert(in, out, "2");
  const ToolResult valid = ValidateAlto(out + "form.alto.xml");
  EXPECT_EQ(valid.status, 0) << valid.err;
  EXPECT_EQ(ReadFile(out + "form.txt"), "Invoice 2024\n");
  const std::string alto = ReadFile(out + "form.alto.xml");
  EXPECT_EQ(alto.find("Tesseract"), std::string::npos) << alto;
  EXPECT_NE(alto.find("<fileName>form.tif</fileName>"), std::string::npos) << alto;
  const AltoDocument read = ReadAlto(out + "form.alto.xml");
  ASSERT_EQ(read.pages.size(), 1u);
  ASSERT_EQ(read.pages[0].words.size(), 2u);
  EXPECT_EQ(read.pages[0].words[1].box.left, 170);
  EXPECT_EQ(read.spaces, 1);
}

// A folder made into one PDF: each page of its ALTO and hOCR names the image
// the page comes from (ALTO through the processing step its page refers
// to), with that image's words; the ALTO stays valid.
TEST_F(TextOutputsEndToEnd, EachPageOfAFoldersFilesNamesItsOwnImage) {
  const std::string in = scratch_.File("in") + "/";
  const std::string out = scratch_.File("out") + "/";
  fs::create_directories(in + "vol");
  const std::vector<std::pair<std::string, std::string>> images = {
      {"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}};
  for (const auto& [name, word] : images) {
    ASSERT_EQ(RunTool({"convert", "-size", "600x400", "xc:white", "-compress", "group4",
                       in + "vol/" + name + ".tif"})
                  .status,
              0);
    pixdoc::testing::WriteFile(
        in + "vol/" + name + ".xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Data><Area Left=\"0\" Top=\"0\">"
        "<Word LineId=\"0\" RegionId=\"0\" Left=\"50\" Top=\"40\" Right=\"150\" "
        "Bottom=\"70\" Text=\"" + word + "\"/></Area></Data>");
  }
  Convert(in, out, "2", {"--text-outputs", "alto,hocr", "--pdf-per-folder"});
  const ToolResult valid = ValidateAlto(out + "vol.alto.xml");
  EXPECT_EQ(valid.status, 0) << valid.err;
  const AltoDocument alto = ReadAlto(out + "vol.alto.xml");
  const std::vector<HocrPageRead> hocr = ReadHocr(out + "vol.hocr");
  ASSERT_EQ(alto.pages.size(), images.size()) << ReadFile(out + "vol.alto.xml");
  ASSERT_EQ(hocr.size(), images.size());
  for (size_t p = 0; p < images.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const std::string image = images[p].first + ".tif";
    EXPECT_EQ(alto.pages[p].image, image);
    EXPECT_EQ(hocr[p].image, image);
    ASSERT_EQ(alto.pages[p].words.size(), 1u);
    EXPECT_EQ(alto.pages[p].words[0].text, images[p].second);
  }
}

// Converted into its own folder, an image whose layout document has a text
// file beside it (NAME.xml, NAME.txt) would have that text replaced by the
// plain text: the image fails instead, and every file stays as it was.
TEST_F(TextOutputsEndToEnd, TheTextBesideALayoutDocumentIsNeverReplaced) {
  const std::string in = scratch_.File("in") + "/";
  fs::create_directories(in);
  ASSERT_EQ(RunTool({"convert", "-size", "600x400", "xc:white", "-compress", "group4",
                     in + "form.tif"})
                .status,
            0);
  pixdoc::testing::WriteFile(
      in + "form.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><Data><Area Left=\"0\" Top=\"0\">"
      "<Word LineId=\"0\" RegionId=\"0\" Left=\"50\" Top=\"40\" Right=\"150\" Bottom=\"70\" "
      "Text=\"Invoice\"/></Area></Data>");
  pixdoc::testing::WriteFile(in + "form.txt", "the user's own text\r\n");
  const ToolResult r = RunTool({kCli, "convert", in, in, "--log-dir", scratch_.File("logs"),
                                "--two-layer", "--ocr-lang", "2", "--text-outputs", "alto,txt"});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("输出文件不能是原图像的OCR文档!" + in + "form.txt"),
            std::string::npos)
      << r.out << r.err;
  EXPECT_EQ(ReadFile(in + "form.txt"), "the user's own text\r\n");
  EXPECT_FALSE(fs::exists(in + "form.pdf"));
  EXPECT_FALSE(fs::exists(in + "form.alto.xml"));
}

}  // namespace
}  // namespace pixdoc::ocr
