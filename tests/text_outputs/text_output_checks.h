// Reading the text files back as an archive would, and judging them against
// the PDF beside them through outside tools (xmllint, pdftotext).
#pragma once

#include <string>
#include <vector>

#include "tests/support/outside_tools.h"

namespace pixdoc::ocr {

struct CheckedBox {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

struct AltoWord {
  std::string text;
  CheckedBox box;
};

struct AltoPageRead {
  int width = 0;   // pixels of the stored image
  int height = 0;
  int turn = 0;    // ROTATION, 0 when absent
  // The image the page names: the file name in the settings ("fileName: ")
  // of the processing step its PROCESSINGREFS point to, else the document's
  // sourceImageInformation.
  std::string image;
  std::vector<AltoWord> words;
};

struct AltoDocument {
  std::vector<AltoPageRead> pages;
  int spaces = 0;  // SP elements
};

struct HocrWord {
  std::string text;
  CheckedBox box;
  int confidence = -1;
};

struct HocrPageRead {
  std::string image;  // the image property as written, quotes removed
  int ppageno = -1;
  int width = 0;
  int height = 0;
  int turn = 0;  // textangle of its lines
  std::vector<HocrWord> words;
};

// xmllint --nonet --schema with the ALTO 4.4 schema kept in the tests.
[[nodiscard]] pixdoc::testing::ToolResult ValidateAlto(const std::string& path);

[[nodiscard]] AltoDocument ReadAlto(const std::string& path);
[[nodiscard]] std::vector<HocrPageRead> ReadHocr(const std::string& path);

// One page of `pdftotext -bbox`: its size in points as stored (not turned by
// its rotation) and its words, boxes in points of the page as shown (turned).
struct PdfPageWords {
  double width = 0;
  double height = 0;
  std::vector<AltoWord> words;
  // Whether width and height are the page's as stored (pdftotext) rather
  // than as shown (mutool).
  bool storedSize = true;
};
// `contentOrder`: the words in the order the page's content shows them
// (pdftotext -raw), else in poppler's reading order.
[[nodiscard]] std::vector<PdfPageWords> PdfWords(const std::string& pdf,
                                                 bool contentOrder = false);

// The lines of `mutool draw -F stext`, each as one word (its characters and
// its box), sizes as shown. Poppler's boxes of vertical text stand off the
// glyphs (on a column of 14.5-point characters, 6 points to the right and
// 10 points up of where mutool and the page's pixels have them), so
// vertical columns are judged by mutool.
[[nodiscard]] std::vector<PdfPageWords> MutoolLines(const std::string& pdf);

// A box of a stored image width x height pixels in points of the page as
// shown by a viewer, the page turned clockwise by `turn` and shown
// shownWidth x shownHeight points.
[[nodiscard]] CheckedBox ShownBox(const CheckedBox& stored, int width, int height, int turn,
                                  double shownWidth, double shownHeight);

// The share of `box`'s area that lies inside `other`.
[[nodiscard]] double CoveredShare(const CheckedBox& box, const CheckedBox& other);

// The words of each page that do not lie (by at least `share` of their box)
// in the box of any word of the PDF's page that holds their text; each
// described for a failure message. `pages` holds each page's words
// in stored-image pixels with the page's size and turn.
struct PageOfWords {
  int width = 0;
  int height = 0;
  int turn = 0;
  std::vector<AltoWord> words;
};
[[nodiscard]] std::vector<std::string> MisplacedWords(const std::vector<PageOfWords>& pages,
                                                      const std::vector<PdfPageWords>& pdf,
                                                      double share);

}  // namespace pixdoc::ocr
