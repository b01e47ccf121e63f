#include "src/ocr/page/page_orientation.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "platform/ocrengine/engine_error.h"
#include "platform/ocrengine/tiff_page.h"
#include "src/ocr/layout/find_child.h"
#include "src/util/error.h"

namespace pixdoc::ocr {
namespace {

// A page is read twice at most. The quick reading (5 character shapes at
// least, 25 at most) settles a page only when it finds it upright and is
// sure of that; every other page (found turned, upright but unsure, or
// with too little text for the quick reading) is read again in full (the
// page as it is, 50 shapes) and turned as the full reading decides. The
// quick reading halves the page only when its shorter side is 2400 pixels
// or more (A4 and Letter at 300 dpi and above); a smaller page is read as
// it is, so that its print is not shrunk below what the engine tells apart.
// The full reading halves a page of twice that size (A4 at 600 dpi).
//
// Measured (bench/ocr/turned_pages.sh) on 25 made A4 English pages (150,
// 200, 300, 400 and 600 dpi; five typefaces; bilevel, grey, colour JPEG and
// fine-mode fax) and 16 real pages of the real-scan corpus (bilevel 200 and
// 300 dpi, grey and colour, unlabelled ones included), each in the four
// turns (164 pages), 8 pages without a right turn, and the language pages:
//  - The full reading named the right turn on every page with text, at
//    confidence 4 to 54 (two real pages printed light or low in contrast:
//    1.26 to 6). It named one wrong turn: a real upright table of figures
//    at 150 dpi (table.27.tif) read upside down at 2.5 (the tesseract
//    command the same), while its quick reading found it upright. A
//    reading below 4 therefore turns the page only when the quick reading
//    named the same turn (the light and low-contrast pages: 0.38 to 1.73).
//    On pages with no right turn (blank, photograph, noise, forms, tables,
//    landscape pages of text) it named the page upright or gave no
//    reading. A page with a figure and three lines of small text gave 0.19
//    and 0.40 (the tesseract command the same): too little to turn.
//  - The quick reading is wrong much more often, either way, but it never
//    called one of the 123 turned pages upright (with pages halved from a
//    shorter side of 2000 pixels: once, at 0.46), while 30 of the 41
//    upright pages, and all seven language pages (1.35 to 4.8), were read
//    upright with 1 or more. Halving every page, as before, made it wrong
//    on half of the pages at 150 and 200 dpi, "upright" included, with up
//    to 1.08.
// The quick reading costs 4 to 10 % of a page's recognition (English), the
// full one 300 to 600 ms at 300 dpi, 11 to 42 % of it; the full reading is
// paid on every turned page and on the upright pages whose quick reading is
// unsure (11 of the 41 upright pages above: four real 300 dpi article
// pages, a fax, a faded clipping, the small-print page, the monospaced
// pages and the 600 dpi one; none of the language pages), unless the
// page's own recognition settles it (below). A page of 600 dpi and more is read in
// full at half its resolution too: at 300 dpi the full reading is as sure
// (confidence 16 to 37), at 600 it cost as much as the page's recognition.
constexpr int kHalfScaleShortSide = 2400;
constexpr int kQuickCharacters = 5;
constexpr int kFullCharacters = 50;
constexpr double kSureUprightConfidence = 1.0;
constexpr double kSureTurnConfidence = 4.0;
constexpr double kMinTurnConfidence = 1.0;

// A page whose quick reading is unsure is mostly an upright page of small,
// light or monospaced print; its recognition, which the two-layer run makes
// anyway, settles it before the full reading is paid. Measured with this
// recogniser on 24 pages in the four turns (bench/ocr/README.md, "Upright by
// its words"): the words of three letters or more read at a median
// confidence of 91 to 97 on every upright page of clear print (67 on a page
// in German, 36 to 47 on faint or tiny print: those go on to the full
// reading as before); upside down at 39 or less; turned by a quarter either
// at the same low figures or, read as vertical text, in words taller than
// wide (never more than 11 % of them wider). The bounds keep far from both.
constexpr int kUprightMinWords = 20;
constexpr int kUprightMinConfidence = 85;
constexpr double kUprightMinWideShare = 0.9;

// A turn the engine's orientation reading names is a guess from a sample of
// character shapes: on real pages it named 180 degrees at confidence 7 for
// an upright grey table of figures (taking its script for Greek), and a
// straightened photo of a page rose past the bound without being turned.
// In a two-layer run the page is recognised as it stands anyway, so a
// turn the readings name is checked against its words: the turned page is recognised
// too, and the turn kept only when it reads clearly better, by half as many
// confidently read letters again and at least kMinLead more. A page turned
// by a quarter still reads many letters confidently as it stands: the
// recogniser takes its lines for vertical ones and reads them turned, in
// the wrong order ("fpriucel,twofihrsleyt" from an English page); such
// lines run down the page, and only letters of lines that run across, or
// of columns read with a vertical model, count. Text reads in
// one orientation only: on a page with a right turn one reading holds
// nearly all the confident letters, so the margin costs no turned page its
// turn, while two readings of a page without a right turn (a photograph, a
// table of digits, a page of a few words) come out close and leave the page
// as it was scanned.
constexpr int kCountedConfidence = 50;
constexpr double kClearlyBetter = 1.5;
constexpr int kMinLead = 20;

// The number of letters in a UTF-8 word, counting every code point that is
// not ASCII as one (the language pages' scripts).
int LettersIn(const char* text) {
  int letters = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
    if (*c >= 0x80) {
      if ((*c & 0xC0) != 0x80) ++letters;
    } else if (std::isalpha(*c)) {
      ++letters;
    }
  }
  return letters;
}

}  // namespace

UprightEvidence UprightEvidenceOf(const LayoutDocument& document) {
  UprightEvidence evidence;
  const pugi::xml_node area = FindChildByName(document.Root(), "Area");
  if (!area) return evidence;
  std::vector<int> confidences;
  for (const pugi::xml_node word : area.children()) {
    if (word.type() != pugi::node_element) continue;
    if (LettersIn(word.attribute("Text").as_string()) < 3) continue;
    ++evidence.words;
    const int width = word.attribute("Right").as_int() - word.attribute("Left").as_int();
    const int height = word.attribute("Bottom").as_int() - word.attribute("Top").as_int();
    if (width > height && !word.attribute("Vertical").as_bool()) {
      confidences.push_back(word.attribute("Conf").as_int(-1));
    }
  }
  evidence.wideWords = static_cast<int>(confidences.size());
  if (!confidences.empty()) {
    auto middle = confidences.begin() + static_cast<std::ptrdiff_t>(confidences.size() / 2);
    std::nth_element(confidences.begin(), middle, confidences.end());
    evidence.medianConfidence = *middle;
  }
  return evidence;
}

bool ReadsUpright(const LayoutDocument& document) {
  const UprightEvidence evidence = UprightEvidenceOf(document);
  return evidence.wideWords >= kUprightMinWords &&
         evidence.wideWords >= kUprightMinWideShare * evidence.words &&
         evidence.medianConfidence >= kUprightMinConfidence;
}

ocrengine::OrientationEffort QuickReadingEffort(PIX* page) {
  const int shortSide = std::min(pixGetWidth(page), pixGetHeight(page));
  return {.halfScale = shortSide >= kHalfScaleShortSide, .characters = kQuickCharacters};
}

ocrengine::OrientationEffort FullReadingEffort(PIX* page) {
  const int shortSide = std::min(pixGetWidth(page), pixGetHeight(page));
  return {.halfScale = shortSide >= 2 * kHalfScaleShortSide, .characters = kFullCharacters};
}

bool SureUpright(const ocrengine::OrientationReading& quick) {
  return quick.judged && quick.uprightTurn == 0 && quick.confidence >= kSureUprightConfidence;
}

int UprightTurnOf(const ocrengine::OrientationReading& reading,
                  const ocrengine::OrientationReading& quick) {
  if (!reading.judged || reading.uprightTurn == 0) return 0;
  if (reading.confidence >= kSureTurnConfidence) return reading.uprightTurn;
  const bool quickAgrees = quick.judged && quick.uprightTurn == reading.uprightTurn;
  if (reading.confidence >= kMinTurnConfidence && quickAgrees) return reading.uprightTurn;
  return 0;
}

int ConfidentLetters(const LayoutDocument& document) {
  const pugi::xml_node area = FindChildByName(document.Root(), "Area");
  // The span of each line (a RegionId) across and down.
  std::map<int, std::pair<int, int>> lineLeftRight, lineTopBottom;
  for (const pugi::xml_node word : area.children()) {
    if (word.type() != pugi::node_element) continue;
    const int line = word.attribute("RegionId").as_int(-1);
    const int left = word.attribute("Left").as_int(), right = word.attribute("Right").as_int();
    const int top = word.attribute("Top").as_int(), bottom = word.attribute("Bottom").as_int();
    auto across = lineLeftRight.try_emplace(line, left, right).first;
    across->second = {std::min(across->second.first, left), std::max(across->second.second, right)};
    auto down = lineTopBottom.try_emplace(line, top, bottom).first;
    down->second = {std::min(down->second.first, top), std::max(down->second.second, bottom)};
  }
  int letters = 0;
  for (const pugi::xml_node word : area.children()) {
    if (word.type() != pugi::node_element) continue;
    if (word.attribute("Conf").as_int(-1) < kCountedConfidence) continue;
    const int line = word.attribute("RegionId").as_int(-1);
    const auto [left, right] = lineLeftRight[line];
    const auto [top, bottom] = lineTopBottom[line];
    if (bottom - top > right - left && !word.attribute("Vertical").as_bool()) continue;
    letters += LettersIn(word.attribute("Text").as_string());
  }
  return letters;
}

TurnByWords CompareTurnByWords(const LayoutDocument& asItIs, const LayoutDocument& turned) {
  const int stands = ConfidentLetters(asItIs), turns = ConfidentLetters(turned);
  const auto clearlyMore = [](int a, int b) { return a >= kClearlyBetter * b && a - b >= kMinLead; };
  if (clearlyMore(turns, stands)) return TurnByWords::Turned;
  if (clearlyMore(stands, turns)) return TurnByWords::AsItIs;
  return TurnByWords::Unsure;
}

int PageUprightTurn(PIX* page, const std::function<const LayoutDocument*()>& storedReading) {
  // A page beyond what the engine takes (its coordinates are 16-bit, and
  // its copies of the page would be unbounded) is left as it is.
  if (page == nullptr) return 0;
  const long long width = pixGetWidth(page), height = pixGetHeight(page);
  if (width > ocrengine::kMaxPageSide || height > ocrengine::kMaxPageSide ||
      width * height > ocrengine::kMaxPagePixels) {
    return 0;
  }
  try {
    const ocrengine::OrientationReading quick =
        ocrengine::ReadOrientation(page, QuickReadingEffort(page));
    if (SureUpright(quick)) return 0;
    if (storedReading) {
      const LayoutDocument* words = storedReading();
      if (words != nullptr && ReadsUpright(*words)) return 0;
    }
    return UprightTurnOf(ocrengine::ReadOrientation(page, FullReadingEffort(page)), quick);
  } catch (const ocrengine::EngineError& error) {
    if (error.Kind() == ocrengine::EngineErrorKind::NotInstalled) {
      throw Error("ocr识别插件没有安装!", ErrorKind::OcrNotInstalled);
    }
    // A page the engine cannot judge is left as it is: a false turn is
    // worse than none.
    return 0;
  }
}

imaging::PixPtr TurnedPage(PIX* page, int turn) {
  const int quads = ((turn % 360) + 360) % 360 / 90;
  imaging::PixPtr turned(quads == 0 ? pixCopy(nullptr, page) : pixRotateOrth(page, quads));
  if (!turned) throw Error("图像旋转失败!");
  return turned;
}

}  // namespace pixdoc::ocr
