// The recognised text of a PDF's pages in the files archives index beside
// it: ALTO 4.4 XML, hOCR (XHTML) and plain UTF-8 text.
//
// Each format is written as a head, one piece per page in the PDF's page
// order and a tail, so a file grows page by page and only one page's words
// are held at a time, however many pages (and source images) a PDF has.
// Coordinates are pixels of the stored page image, x to the right and y
// downwards from its top-left corner.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "src/ocr/layout/layout_document.h"

namespace pixdoc::ocr {

// The kinds of text file, as bits of ConversionSettings::TextOutputs.
enum TextOutputKind : int {
  kAltoOutput = 1,
  kHocrOutput = 2,
  kPlainTextOutput = 4,
};
inline constexpr int kAllTextOutputs = kAltoOutput | kHocrOutput | kPlainTextOutput;

// A rectangle in pixels; right and bottom one past the last pixel.
struct OutputRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct OutputWord {
  std::string text;  // UTF-8, never empty
  OutputRect box;    // in pixels of the upright page (see OutputPage::turn)
  // The recogniser's confidence, 0 to 100; -1 when the words came from a
  // document that gives none.
  int confidence = -1;
  // Whether a blank separates the word from the one before it on its line
  // (never for the first word of a line, nor inside Chinese and Japanese).
  bool blankBefore = false;
};

// One text line: a row of words, or a vertical column read top to bottom.
struct OutputLine {
  bool vertical = false;
  std::vector<OutputWord> words;
};

// A text block (paragraph): lines in reading order.
struct OutputBlock {
  std::vector<OutputLine> lines;
};

struct OutputPage {
  std::string sourceName;  // the source image's file name, without folders
  // The place (1-based) of that image among TextSoftware::volumeSourceNames;
  // 0 for a PDF of one image.
  int sourceNumber = 0;
  int pageNumber = 0;      // 0-based place in the PDF
  // The stored page image's size in pixels.
  int width = 0;
  int height = 0;
  // The clockwise turn (0, 90, 180, 270) the page is shown upright with.
  // Word boxes are given in pixels of the upright view (the stored image
  // turned by it); the writers bring them back onto the stored image.
  int turn = 0;
  std::vector<OutputBlock> blocks;  // in the reading order of the PDF's text layer
};

// What read the words, for the processing notes of ALTO and hOCR.
struct TextSoftware {
  std::string engine;   // "Tesseract"; empty when the words came from documents
  std::string version;  // the engine's version
  std::string model;    // "chi_sim", or "chi_tra, chi_tra_vert"
  // The first source image of the PDF, for ALTO's description.
  std::string firstSourceName;
  // A PDF of a folder's images: each image's file name, in page order. ALTO
  // has a file name only for its whole document; it describes each image as
  // a processing step of its own ("image_<n>", its file name in the step's
  // settings) that each of the image's pages refers to (PROCESSINGREFS).
  std::vector<std::string> volumeSourceNames;
};

// The page of a layout document: words in document order, a new line where
// the region (RegionId) or writing direction changes, a new block where the
// paragraph (LineId) changes; a blank before a word where the text layer
// puts one (BlankBetween). A word without Right ends where the next word of
// its line starts (the last one: its height per character further on).
// Conf, when present, is the confidence. Raises the reader's
// "OCR文档数据无效!" for attributes that are not integers.
[[nodiscard]] OutputPage ReadOutputPage(const LayoutDocument& document);

// A box of the upright view of a stored image width x height shown turned
// clockwise by `turn`, in pixels of the stored image.
[[nodiscard]] OutputRect StoredRect(const OutputRect& upright, int width, int height, int turn);

// Each format's head, one page and tail; all text is UTF-8.
[[nodiscard]] std::string AltoHead(const TextSoftware& software);
[[nodiscard]] std::string AltoPage(const OutputPage& page);
[[nodiscard]] std::string AltoTail();
[[nodiscard]] std::string HocrHead(const TextSoftware& software);
[[nodiscard]] std::string HocrPage(const OutputPage& page);
[[nodiscard]] std::string HocrTail();
// A page's text: its lines, each ended by "\n"; a form feed before every
// page but the first.
[[nodiscard]] std::string PlainTextPage(const OutputPage& page);

// The file of a kind beside the PDF at `pdfPath`: its name without ".pdf"
// (any letter case) + ".alto.xml", ".hocr" or ".txt".
[[nodiscard]] std::string TextOutputPath(std::string_view pdfPath, TextOutputKind kind);

// The kinds in `kinds`, in the order alto, hocr, txt.
[[nodiscard]] std::vector<TextOutputKind> TextOutputKinds(int kinds);

}  // namespace pixdoc::ocr
