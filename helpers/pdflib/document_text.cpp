// The text of a document's pages: fonts found and embedded once, the text
// state (font, size, rendering, scaling, fill colour, position) and the
// shown text, written into the page's content as it changes.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "helpers/pdflib/document.h"
#include "helpers/pdflib/document_limits.h"
#include "helpers/pdflib/font_lookup.h"
#include "helpers/pdflib/pdf_failure.h"
#include "helpers/pdflib/utf8_text.h"

namespace pdflib {
namespace {

// Literal string for two-byte codes; a bare CR would be read as LF.
std::string CodeString(const std::string& codes) {
  std::string out = "(";
  for (char c : codes) {
    if (c == '(' || c == ')' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out.push_back(c);
    }
  }
  return out + ")";
}

}  // namespace

int Document::FindFont(const std::string& name, bool vertical) {
  // A vertical font is a font of its own, with its own subset and codes.
  const std::string mode = vertical ? "\nV" : "";
  const auto known = fontByName_.find(name + mode);
  if (known != fontByName_.end()) return known->second;
  const auto where = FindHostFont(name);
  if (!where) throw Failure("Font '" + name + "' not found on this system");
  // Names that lead to the same font file share one embedded font.
  const std::string key = where->file + "#" + std::to_string(where->index) + mode;
  if (const auto same = fontByFile_.find(key); same != fontByFile_.end()) {
    fontByName_[name + mode] = same->second;
    return same->second;
  }
  auto program = FontProgram::Open(*where);
  fonts_.push_back(std::make_unique<DocumentFont>(program, out_.Reserve(), vertical,
                                                  settings_.pdfa != PdfALevel::kNone));
  const int handle = static_cast<int>(fonts_.size()) - 1;
  fontByName_[name + mode] = handle;
  fontByFile_[key] = handle;
  return handle;
}

const DocumentFont& Document::Font(int font) const {
  if (font < 0 || static_cast<size_t>(font) >= fonts_.size()) {
    throw Failure("Font handle " + std::to_string(font) + " is not a loaded font");
  }
  return *fonts_[size_t(font)];
}

void Document::CheckFontSize(double size) {
  if (!(std::isfinite(size) && size > 0 && size < 100000)) {
    throw Failure("Font size " + Shown(size) + " is not positive and below 100000");
  }
}

void Document::SetFont(int font, double size) {
  RequirePage("PDF_setfont");
  Font(font);
  CheckFontSize(size);
  page_.font = font;
  page_.fontSize = size;
}

void Document::SetTextRendering(int mode) {
  // Like the rest of the text state it belongs to the page and starts anew
  // with each one; set outside a page it would silently not apply.
  RequirePage("Setting textrendering");
  page_.rendering = mode;
}

void Document::SetHorizontalScaling(double percent) {
  RequirePage("Setting horizscaling");
  // Mirrored or vanishing text (0 or less) would make the words unreadable
  // for search and selection; beyond a thousandfold nothing real is meant.
  if (!(percent >= 0.01 && percent <= kLargestScaling)) {
    throw Failure("Value 'horizscaling' " + Shown(percent) + " is not a percentage from 0.01 to " +
                  Shown(kLargestScaling));
  }
  // Kept as written into the content, so that the advance after a word is
  // the one readers compute.
  page_.scaling = std::round(percent * 10000) / 10000;
}

double Document::TextWidth(const std::string& utf8, int font, double size) const {
  const DocumentFont& measured = Font(font);
  CheckFontSize(size);
  const std::vector<char32_t> text = DecodeUtf8(WithoutMarker(utf8), "Text");
  const double scaling = inPage_ ? page_.scaling : 100;
  return measured.Advance(text) * size / 1000 * scaling / 100;
}

void Document::SetFillColour(const std::string& colour) {
  RequirePage("PDF_setcolor");
  page_.fill = colour;
}

void Document::SetTextPosition(double x, double y) {
  RequirePage("PDF_set_text_pos");
  if (!std::isfinite(x) || !std::isfinite(y)) throw Failure("Text position is not a number");
  if (!Writable(x) || !Writable(y)) {
    throw Failure("Text position " + Shown(x) + ", " + Shown(y) +
                  " is beyond what a PDF file can hold (" + Shown(kLargestNumber) +
                  " points at most)");
  }
  page_.textX = x;
  page_.textY = y;
  page_.moved = true;
}

void Document::Show(const std::string& utf8) {
  RequirePage("PDF_show");
  if (page_.font < 0) throw Failure("No font set for PDF_show (call PDF_setfont first)");
  const std::vector<char32_t> text = DecodeUtf8(WithoutMarker(utf8), "Text");
  if (text.empty()) return;
  DocumentFont& font = *fonts_[size_t(page_.font)];
  const std::string codes = font.Codes(text, page_.rendering != 3 && page_.rendering != 7);
  if (!page_.inText) {
    page_.content += "BT\n";
    page_.inText = true;
    page_.lineX = page_.lineY = 0;
    page_.writtenFont = -1;
    page_.moved = true;
  }
  if (page_.writtenFont != page_.font || page_.writtenSize != page_.fontSize) {
    page_.content += "/F" + std::to_string(page_.font + 1) + " " + Num(page_.fontSize) + " Tf\n";
    page_.writtenFont = page_.font;
    page_.writtenSize = page_.fontSize;
  }
  if (page_.writtenRendering != page_.rendering) {
    page_.content += std::to_string(page_.rendering) + " Tr\n";
    page_.writtenRendering = page_.rendering;
  }
  if (page_.writtenScaling != page_.scaling) {
    page_.content += Num(page_.scaling, 4) + " Tz\n";
    page_.writtenScaling = page_.scaling;
  }
  if (page_.writtenFill != page_.fill && !page_.fill.empty()) {
    page_.content += page_.fill + "\n";
    page_.writtenFill = page_.fill;
  }
  if (page_.moved) {
    const double x = std::round(page_.textX * 1000) / 1000, y = std::round(page_.textY * 1000) / 1000;
    page_.content += Num(x - page_.lineX) + " " + Num(y - page_.lineY) + " Td\n";
    page_.lineX = x;
    page_.lineY = y;
    page_.moved = false;
  }
  page_.content += CodeString(codes) + "Tj\n";
  page_.fonts.insert(page_.font);
  if (font.Vertical()) {
    page_.textY -= static_cast<double>(codes.size() / 2) * page_.fontSize;
  } else {
    page_.textX += font.Advance(codes) * page_.fontSize / 1000 * page_.scaling / 100;
  }
}

}  // namespace pdflib
