/*
 * Writes a PDF file object by object through out_: pages as they end, then fonts, the page tree,
 * PDF/A parts, outline, catalog, info and trailer. Calls must come as BeginPage, drawing calls and
 * EndPage, repeated, then End once; page-only calls check inPage_ through RequirePage. The page
 * tree's object number is reserved up front, so each page dictionary can name its parent before
 * the tree itself is written. page_ collects the content stream text and a stack of the last
 * written text state that follows the stream's q and Q.
 */
#include "helpers/pdflib/document.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "helpers/pdflib/document_limits.h"
#include "helpers/pdflib/pdf_failure.h"
#include "helpers/pdflib/utf8_text.h"

namespace pdflib {
namespace {

// Builds an indirect reference with generation 0: object 12 gives "12 0 R".
std::string Ref(int object) { return std::to_string(object) + " 0 R"; }

// XORs each byte into h and then multiplies by a fixed constant, wrapping modulo 2^64; the result
// depends on byte order, so hashing key then value differs from value then key.
uint64_t Fnv(uint64_t h, std::string_view data) {
  for (char c : data) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

}  // namespace

// Members start in declaration order, so this relies on settings_ being declared before profile_
// and out_, which read it.
Document::Document(const std::string& path, DocumentSettings settings)
    : settings_(std::move(settings)),
      profile_(settings_.pdfa == PdfALevel::kNone
                   ? IccProfile{}
                   : ReadIccProfile(settings_.iccProfile, settings_.pdfa)),
      out_(path, IsPdfA1(settings_.pdfa) ? "1.4" : "1.5") {
  pagesObject_ = out_.Reserve();
}

void Document::RequirePage(const char* what) const {
  // what names the caller's API function, so the message tells which call came outside a page.
  if (!inPage_) throw Failure(std::string(what) + " is allowed only between begin and end of a page");
}

void Document::BeginPage(double width, double height) {
  if (inPage_) throw Failure("A page is already open; end it before beginning another");
  if (!UsablePageSide(width) || !UsablePageSide(height)) {
    throw Failure("Page size " + Shown(width) + " x " + Shown(height) +
                  " is not a usable size (more than 0, at most " + Shown(kLargestPage) +
                  " points a side)");
  }
  inPage_ = true;
  // Resetting the whole state drops the previous page's images, fonts and saved stack.
  page_ = PageState{};
  page_.width = width;
  page_.height = height;
}

// Closes an open text object; q, Q and cm may not stand inside one, so every caller ends text
// first.
void Document::EndText() {
  if (page_.inText) {
    page_.content += "ET\n";
    page_.inText = false;
  }
}

void Document::SaveState() {
  RequirePage("PDF_save");
  EndText();
  page_.content += "q\n";
  // Q restores the stream's text state, so the record of what was last written must be restored
  // along with it.
  page_.saved.push_back({page_.writtenFont, page_.writtenSize, page_.writtenRendering, page_.writtenScaling, page_.writtenFill});
}

void Document::RestoreState() {
  RequirePage("PDF_restore");
  if (page_.saved.empty()) throw Failure("PDF_restore without a PDF_save on this page");
  EndText();
  page_.content += "Q\n";
  const PageState::WrittenState& state = page_.saved.back();
  page_.writtenFont = state.font;
  page_.writtenSize = state.size;
  page_.writtenRendering = state.rendering;
  page_.writtenScaling = state.scaling;
  page_.writtenFill = state.fill;
  page_.saved.pop_back();
}

void Document::Concat(const std::array<double, 6>& matrix) {
  RequirePage("PDF_concat");
  std::string op;
  for (double value : matrix) {
    // Every value is checked before anything is written, so a failure leaves the content
    // unchanged.
    if (!std::isfinite(value) || !Writable(value)) {
      throw Failure("Matrix value " + Shown(value) + " is not one a PDF file can hold");
    }
    op += Num(value, 6) + " ";
  }
  // A zero determinant, as in 1 2 2 4 0 0 (1*4 - 2*2), collapses the plane onto a line.
  if (matrix[0] * matrix[3] - matrix[1] * matrix[2] == 0) {
    throw Failure("The matrix of PDF_concat cannot be inverted");
  }
  EndText();
  page_.content += op + "cm\n";
}

void Document::EndPage(int rotation) {
  RequirePage("PDF_end_page_ext");
  EndText();
  // Closes each q still open so the stream's save levels balance.
  for (; !page_.saved.empty(); page_.saved.pop_back()) page_.content += "Q\n";
  std::string resources;
  if (!page_.images.empty()) {
    resources += "/XObject<<";
    // Images are named by index plus one, index 0 giving /I1; fonts below follow the same rule
    // with /F.
    for (int i : page_.images) resources += "/I" + std::to_string(i + 1) + " " + Ref(images_[size_t(i)].data.object);
    resources += ">>";
  }
  if (!page_.fonts.empty()) {
    resources += "/Font<<";
    for (int f : page_.fonts) resources += "/F" + std::to_string(f + 1) + " " + Ref(fonts_[size_t(f)]->Object());
    resources += ">>";
  }
  // Readers limit pages to 14400 units a side; a larger page (a long scan
  // at a low resolution) keeps its size through a larger user unit.
  std::string unit;
  double width = page_.width, height = page_.height;
  const double largest = std::max(page_.width, page_.height);
  if (largest > kUnitLimit) {
    if (IsPdfA1(settings_.pdfa)) {
      throw Failure("Page of " + Shown(page_.width) + " x " + Shown(page_.height) +
                    " points is larger than the " + Shown(kUnitLimit) +
                    " points a side that PDF/A-1 allows");
    }
    // A page whose larger side is 2.5 times kUnitLimit gets factor 3: both sides are divided by 3
    // and /UserUnit 3 scales them back for the reader.
    const double factor = std::ceil(largest / kUnitLimit);
    width /= factor;
    height /= factor;
    unit = "/UserUnit " + Num(factor);
    // The scale goes in front of everything and its Q comes after the balancing ones, so it is
    // outermost and drawing keeps working in points.
    page_.content.insert(0, "q " + Num(1 / factor, 6) + " 0 0 " + Num(1 / factor, 6) + " 0 0 cm\n");
    page_.content += "Q\n";
  }
  // In a larger unit this also holds the short side of a very long page.
  width = std::max(width, kSmallestPage);
  height = std::max(height, kSmallestPage);
  const int contents = out_.Reserve();
  out_.WriteDeflated(contents, "", page_.content);
  const int page = out_.Reserve();
  out_.BeginObject(page);
  out_.Write("<</Type/Page/Parent " + Ref(pagesObject_) + "/MediaBox[0 0 " + Num(width) + " " +
             Num(height) + "]" + unit + "/Resources<<" + resources + ">>/Contents " +
             Ref(contents) +
             (rotation != 0 ? "/Rotate " + std::to_string(rotation) : std::string()) + ">>");
  out_.EndObject();
  pages_.push_back(page);
  inPage_ = false;
  // The page's content is released once written; its images and fonts stay until the next
  // BeginPage.
  page_.content.clear();
  page_.content.shrink_to_fit();
}

std::string Document::IdHex() const {
  // Two hashes with different seeds and byte orders give a 32-digit ID from the info, page count
  // and file size; in deterministic mode equal input gives an equal ID, otherwise time, process,
  // address and clock are mixed in.
  uint64_t a = 14695981039346656037ull, b = 1469598103934665603ull;
  for (const auto& [key, value] : settings_.info) {
    a = Fnv(a, key), a = Fnv(a, value);
    b = Fnv(b, value), b = Fnv(b, key);
  }
  const std::string shape = std::to_string(pages_.size()) + "/" + std::to_string(out_.Offset());
  a = Fnv(a, shape);
  b = Fnv(b ^ 0x5bd1e995, shape);
  if (!settings_.deterministic) {
    const std::string now = std::to_string(std::time(nullptr)) + "/" + std::to_string(getpid()) +
                            "/" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "/" +
                            std::to_string(clock());
    a = Fnv(a, now);
    b = Fnv(b, now + "#");
  }
  // 32 hex digits and the terminating zero fit in 40 bytes.
  char hex[40];
  std::snprintf(hex, sizeof hex, "%016llX%016llX", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return hex;
}

void Document::AddBookmark(const std::string& utf8) {
  // pages_.size() counts finished pages, so a bookmark points at the page open now or the next one
  // begun.
  bookmarks_.emplace_back(utf8, pages_.size());
}

std::string Document::WriteOutline() {
  if (bookmarks_.empty()) return {};
  const int outlines = out_.Reserve();
  std::vector<int> items;
  // All item numbers are reserved first, so each item can name its next sibling before that one is
  // written.
  for (size_t i = 0; i < bookmarks_.size(); ++i) items.push_back(out_.Reserve());
  for (size_t i = 0; i < bookmarks_.size(); ++i) {
    const auto& [title, page] = bookmarks_[i];
    // A bookmark added after the last page ended points one past the end and fails here.
    if (page >= pages_.size()) throw Failure("A bookmark opens a page that was never made");
    std::string item = "<</Title" + TextString(title) + "/Parent " + Ref(outlines);
    if (i > 0) item += "/Prev " + Ref(items[i - 1]);
    if (i + 1 < items.size()) item += "/Next " + Ref(items[i + 1]);
    item += "/Dest[" + Ref(pages_[page]) + "/Fit]>>";
    out_.BeginObject(items[i]);
    out_.Write(item);
    out_.EndObject();
  }
  out_.BeginObject(outlines);
  out_.Write("<</Type/Outlines/First " + Ref(items.front()) + "/Last " + Ref(items.back()) +
             "/Count " + std::to_string(items.size()) + ">>");
  out_.EndObject();
  return "/Outlines " + Ref(outlines) + "/PageMode/UseOutlines/PageLabels<</Nums[0<</S/D>>]>>";
}

void Document::End() {
  if (inPage_) throw Failure("The document ends while a page is still open");
  if (pages_.empty()) throw Failure("The document has no pages");
  for (auto& font : fonts_) font->Write(out_, IsPdfA1(settings_.pdfa));
  out_.BeginObject(pagesObject_);
  std::string kids;
  for (int page : pages_) kids += (kids.empty() ? "" : " ") + Ref(page);
  out_.Write("<</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(pages_.size()) + ">>");
  out_.EndObject();
  // The PDF/A parts return catalog entries, which are appended to the catalog below.
  const std::string archive =
      settings_.pdfa == PdfALevel::kNone
          ? std::string()
          : WritePdfAParts(out_, settings_.pdfa, profile_, settings_.info, settings_.date);
  const std::string outline = WriteOutline();
  const int catalog = out_.Reserve();
  out_.BeginObject(catalog);
  out_.Write("<</Type/Catalog/Pages " + Ref(pagesObject_) + archive + outline + ">>");
  out_.EndObject();
  std::string info;
  for (const auto& [key, value] : settings_.info) info += "/" + key + TextString(value);
  if (!settings_.date.empty()) info += "/CreationDate(" + settings_.date + ")";
  // Zero tells Finish that no info dictionary was written.
  int infoObject = 0;
  if (!info.empty()) {
    infoObject = out_.Reserve();
    out_.BeginObject(infoObject);
    out_.Write("<<" + info + ">>");
    out_.EndObject();
  }
  // IdHex runs last so out_.Offset() covers the whole body and the ID reflects it.
  out_.Finish(catalog, infoObject, IdHex(), IsPdfA1(settings_.pdfa));
}

void Document::Discard() { out_.Discard(); }

}  // namespace pdflib
