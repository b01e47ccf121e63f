#include "helpers/pdflib/document.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "helpers/pdflib/font_lookup.h"
#include "helpers/pdflib/image_layers.h"
#include "helpers/pdflib/option_list.h"
#include "helpers/pdflib/pdf_failure.h"
#include "helpers/pdflib/utf8_text.h"

namespace pdflib {
namespace {

constexpr double kUnitLimit = 14400;      // points a side that readers accept
constexpr double kLargestPage = 14400000;  // with a user unit of up to 1000
// Readers accept no page smaller than 3 units a side. A smaller page that
// is asked for (a provisional size before adjustpage, a tiny scan) is
// written at that size, with its content at its own size in the lower left.
constexpr double kSmallestPage = 3;
// Horizontal scaling in percent: a word stretched to a thousand times its
// own width is the most a text layer can mean.
constexpr double kLargestScaling = 100000;

bool UsablePageSide(double side) { return side > 0 && side <= kLargestPage; }

// A position or size the content can carry (NaN fails every comparison).
bool Writable(double value) { return std::fabs(value) <= kLargestNumber; }

std::string Ref(int object) { return std::to_string(object) + " 0 R"; }

struct Resolution {
  double x, y;
};

// The resolution an image is placed at: the image's own (72 dpi where it
// states none) unless the "dpi" option gives one or two values. One value
// is the horizontal resolution; the vertical one keeps the image's own
// proportion to it, so a fax image (204 x 98 dpi) placed at one value still
// covers the sheet it was scanned from.
Resolution PlacementResolution(const ImportedImage& img,
                               const std::map<std::string, std::string>& options) {
  double xdpi = img.xdpi > 0 ? img.xdpi : 72, ydpi = img.ydpi > 0 ? img.ydpi : 72;
  const auto dpi = options.find("dpi");
  if (dpi == options.end()) return {xdpi, ydpi};
  std::string text = dpi->second;
  const size_t blank = text.find_first_of(" \t");
  if (blank != std::string::npos) {
    xdpi = OptionNumber("dpi", text.substr(0, blank));
    ydpi = OptionNumber("dpi", text.substr(text.find_first_not_of(" \t", blank)));
  } else {
    const double n = OptionNumber("dpi", text);
    if (n > 0) {
      const double aspect = img.xdpi > 0 && img.ydpi > 0 ? img.ydpi / img.xdpi : 1.0;
      xdpi = n;
      ydpi = n * aspect;
    } else if (n < 0) {
      throw Failure("Option 'dpi' must not be negative");
    }
  }
  if (!(xdpi > 0 && ydpi > 0)) throw Failure("Option 'dpi' must be positive");
  return {xdpi, ydpi};
}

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

uint64_t Fnv(uint64_t h, std::string_view data) {
  for (char c : data) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

}  // namespace

Document::Document(const std::string& path, DocumentSettings settings)
    : settings_(std::move(settings)),
      profile_(settings_.pdfa == PdfALevel::kNone
                   ? IccProfile{}
                   : ReadIccProfile(settings_.iccProfile, settings_.pdfa)),
      out_(path, IsPdfA1(settings_.pdfa) ? "1.4" : "1.5") {
  pagesObject_ = out_.Reserve();
}

void Document::RequirePage(const char* what) const {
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
  width_ = width;
  height_ = height;
  content_.clear();
  pageImages_.clear();
  pageFonts_.clear();
  font_ = -1;
  fontSize_ = 0;
  rendering_ = 0;
  scaling_ = 100;
  fill_.clear();
  textX_ = textY_ = 0;
  inText_ = false;
  writtenFont_ = -1;
  writtenSize_ = 0;
  writtenRendering_ = 0;
  writtenScaling_ = 100;
  writtenFill_.clear();
  lineX_ = lineY_ = 0;
  moved_ = true;
  saved_.clear();
}

void Document::EndText() {
  if (inText_) {
    content_ += "ET\n";
    inText_ = false;
  }
}

void Document::SaveState() {
  RequirePage("PDF_save");
  EndText();
  content_ += "q\n";
  saved_.push_back({writtenFont_, writtenSize_, writtenRendering_, writtenScaling_, writtenFill_});
}

void Document::RestoreState() {
  RequirePage("PDF_restore");
  if (saved_.empty()) throw Failure("PDF_restore without a PDF_save on this page");
  EndText();
  content_ += "Q\n";
  const WrittenState& state = saved_.back();
  writtenFont_ = state.font;
  writtenSize_ = state.size;
  writtenRendering_ = state.rendering;
  writtenScaling_ = state.scaling;
  writtenFill_ = state.fill;
  saved_.pop_back();
}

void Document::Concat(const std::array<double, 6>& matrix) {
  RequirePage("PDF_concat");
  std::string op;
  for (double value : matrix) {
    if (!std::isfinite(value) || !Writable(value)) {
      throw Failure("Matrix value " + Shown(value) + " is not one a PDF file can hold");
    }
    op += Num(value, 6) + " ";
  }
  if (matrix[0] * matrix[3] - matrix[1] * matrix[2] == 0) {
    throw Failure("The matrix of PDF_concat cannot be inverted");
  }
  EndText();
  content_ += op + "cm\n";
}

void Document::EndPage(int rotation) {
  RequirePage("PDF_end_page_ext");
  EndText();
  for (; !saved_.empty(); saved_.pop_back()) content_ += "Q\n";
  std::string resources;
  if (!pageImages_.empty()) {
    resources += "/XObject<<";
    for (int i : pageImages_) resources += "/I" + std::to_string(i + 1) + " " + Ref(images_[size_t(i)].data.object);
    resources += ">>";
  }
  if (!pageFonts_.empty()) {
    resources += "/Font<<";
    for (int f : pageFonts_) resources += "/F" + std::to_string(f + 1) + " " + Ref(fonts_[size_t(f)]->Object());
    resources += ">>";
  }
  // Readers limit pages to 14400 units a side; a larger page (a long scan
  // at a low resolution) keeps its size through a larger user unit.
  std::string unit;
  double width = width_, height = height_;
  const double largest = std::max(width_, height_);
  if (largest > kUnitLimit) {
    if (IsPdfA1(settings_.pdfa)) {
      throw Failure("Page of " + Shown(width_) + " x " + Shown(height_) +
                    " points is larger than the " + Shown(kUnitLimit) +
                    " points a side that PDF/A-1 allows");
    }
    const double factor = std::ceil(largest / kUnitLimit);
    width /= factor;
    height /= factor;
    unit = "/UserUnit " + Num(factor);
    content_.insert(0, "q " + Num(1 / factor, 6) + " 0 0 " + Num(1 / factor, 6) + " 0 0 cm\n");
    content_ += "Q\n";
  }
  // In a larger unit this also holds the short side of a very long page.
  width = std::max(width, kSmallestPage);
  height = std::max(height, kSmallestPage);
  const int contents = out_.Reserve();
  out_.WriteDeflated(contents, "", content_);
  const int page = out_.Reserve();
  out_.BeginObject(page);
  out_.Write("<</Type/Page/Parent " + Ref(pagesObject_) + "/MediaBox[0 0 " + Num(width) + " " +
             Num(height) + "]" + unit + "/Resources<<" + resources + ">>/Contents " +
             Ref(contents) +
             (rotation != 0 ? "/Rotate " + std::to_string(rotation) : std::string()) + ">>");
  out_.EndObject();
  pages_.push_back(page);
  inPage_ = false;
  content_.clear();
  content_.shrink_to_fit();
}

int Document::LoadImage(const std::string& type, const std::string& path, const char* optlist) {
  std::string kind = type;
  for (char& c : kind) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  using Importer = ImportedImage (*)(Writer&, ImageFile&);
  Importer import = nullptr;
  if (kind == "JPEG") {
    import = ImportJpeg;
  } else if (kind == "JPEG2000") {
    import = ImportJpeg2000;
  } else if (kind == "TIFF") {
    import = ImportTiff;
  } else if (kind == "JBIG2") {
    import = ImportJbig2;
  } else {
    throw Failure("Unknown image type '" + type + "' (JPEG, JPEG2000, TIFF or JBIG2)");
  }
  ImageFile file(path, kind.c_str());
  if (kind == "JPEG2000" && settings_.pdfa != PdfALevel::kNone) {
    CheckJpeg2000ForPdfA(file, settings_.pdfa);
  }
  // The file that ends the document takes the final name, so an image that
  // is that file (by its name or through any link) would be lost with it.
  if (out_.IsOutput(file.Identity())) {
    throw Failure(kind + " file '" + path + "' is the output of this document ('" +
                  out_.Path() + "'); a PDF being written is never read as an image");
  }
  const ImageLayering layering = ParseLayering(optlist, [this](int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= images_.size() ||
        !images_[size_t(handle)].open || !images_[size_t(handle)].stencil) {
      throw Failure("Option 'masked': handle " + std::to_string(handle) +
                    " is not a loaded image mask");
    }
    return images_[size_t(handle)].data.object;
  });
  const bool layered = layering.stencil || layering.maskObject != 0;
  if (layered) {
    out_.EditNextImage([layering, path](std::string_view dict) {
      return LayeredDictionary(dict, layering, path);
    });
  }
  ImportedImage data;
  try {
    data = import(out_, file);
  } catch (...) {
    out_.DropImageEdit();
    throw;
  }
  if (layered && out_.EditPending()) {
    out_.DropImageEdit();
    throw Failure(kind + " file '" + path + "' cannot be drawn in layers ('imagemask', 'masked')");
  }
  images_.push_back({data, true, layering.stencil});
  return static_cast<int>(images_.size()) - 1;
}

void Document::FitImage(int image, double x, double y, const char* optlist) {
  RequirePage("PDF_fit_image");
  if (image < 0 || static_cast<size_t>(image) >= images_.size() || !images_[size_t(image)].open) {
    throw Failure("Image handle " + std::to_string(image) + " is not a loaded image");
  }
  static const AcceptedOptions accepted{{"adjustpage"}, {"dpi", "fitmethod"}};
  const auto options = ParseOptions(optlist, accepted);
  const ImportedImage& img = images_[size_t(image)].data;
  const auto [xdpi, ydpi] = PlacementResolution(img, options);
  if (const auto fit = options.find("fitmethod"); fit != options.end()) {
    if (fit->second != "meet" && fit->second != "nofit" && fit->second != "auto") {
      throw Failure("Option 'fitmethod' value '" + fit->second + "' is not supported");
    }
  }
  if (!Writable(x) || !Writable(y)) {
    throw Failure("Image position " + Shown(x) + ", " + Shown(y) +
                  " is beyond what a PDF file can hold (" + Shown(kLargestNumber) +
                  " points at most)");
  }
  const double w = img.width * 72.0 / xdpi, h = img.height * 72.0 / ydpi;
  // The placement is written with four decimals: a size that would round
  // to nothing, or reach past the largest number, cannot be written.
  if (!(w >= 0.0001 && h >= 0.0001 && Writable(w) && Writable(h) && Writable(x + w) &&
        Writable(y + h))) {
    throw Failure("Image at " + Shown(xdpi) + " dpi would be " + Shown(w) + " x " + Shown(h) +
                  " points at " + Shown(x) + ", " + Shown(y) +
                  ", which a PDF file cannot hold");
  }
  if (options.count("adjustpage") != 0 && options.at("adjustpage") == "true") {
    if (!(x + w > 0 && y + h > 0 && x + w <= kLargestPage && y + h <= kLargestPage)) {
      throw Failure("Image at " + Shown(xdpi) + " dpi needs a page of " + Shown(x + w) + " x " +
                    Shown(y + h) + " points, which is not a usable size");
    }
    width_ = x + w;
    height_ = y + h;
  }
  EndText();
  pageImages_.insert(image);
  // An image mask paints the fill colour last set (black when none was).
  const std::string paint =
      !images_[size_t(image)].stencil ? "" : (fill_.empty() ? "0 g " : fill_ + " ");
  content_ += "q " + paint + Num(w, 4) + " 0 0 " + Num(h, 4) + " " + Num(x, 4) + " " + Num(y, 4) +
              " cm/I" + std::to_string(image + 1) + " Do Q\n";
}

void Document::CloseImage(int image) {
  if (image < 0 || static_cast<size_t>(image) >= images_.size() || !images_[size_t(image)].open) {
    throw Failure("Image handle " + std::to_string(image) + " is not a loaded image");
  }
  images_[size_t(image)].open = false;
}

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
  font_ = font;
  fontSize_ = size;
}

void Document::SetTextRendering(int mode) {
  // Like the rest of the text state it belongs to the page and starts anew
  // with each one; set outside a page it would silently not apply.
  RequirePage("Setting textrendering");
  rendering_ = mode;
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
  scaling_ = std::round(percent * 10000) / 10000;
}

double Document::TextWidth(const std::string& utf8, int font, double size) const {
  const DocumentFont& measured = Font(font);
  CheckFontSize(size);
  const std::vector<char32_t> text = DecodeUtf8(WithoutMarker(utf8), "Text");
  const double scaling = inPage_ ? scaling_ : 100;
  return measured.Advance(text) * size / 1000 * scaling / 100;
}

void Document::SetFillColour(const std::string& colour) {
  RequirePage("PDF_setcolor");
  fill_ = colour;
}

void Document::SetTextPosition(double x, double y) {
  RequirePage("PDF_set_text_pos");
  if (!std::isfinite(x) || !std::isfinite(y)) throw Failure("Text position is not a number");
  if (!Writable(x) || !Writable(y)) {
    throw Failure("Text position " + Shown(x) + ", " + Shown(y) +
                  " is beyond what a PDF file can hold (" + Shown(kLargestNumber) +
                  " points at most)");
  }
  textX_ = x;
  textY_ = y;
  moved_ = true;
}

void Document::Show(const std::string& utf8) {
  RequirePage("PDF_show");
  if (font_ < 0) throw Failure("No font set for PDF_show (call PDF_setfont first)");
  const std::vector<char32_t> text = DecodeUtf8(WithoutMarker(utf8), "Text");
  if (text.empty()) return;
  DocumentFont& font = *fonts_[size_t(font_)];
  const std::string codes = font.Codes(text, rendering_ != 3 && rendering_ != 7);
  if (!inText_) {
    content_ += "BT\n";
    inText_ = true;
    lineX_ = lineY_ = 0;
    writtenFont_ = -1;
    moved_ = true;
  }
  if (writtenFont_ != font_ || writtenSize_ != fontSize_) {
    content_ += "/F" + std::to_string(font_ + 1) + " " + Num(fontSize_) + " Tf\n";
    writtenFont_ = font_;
    writtenSize_ = fontSize_;
  }
  if (writtenRendering_ != rendering_) {
    content_ += std::to_string(rendering_) + " Tr\n";
    writtenRendering_ = rendering_;
  }
  if (writtenScaling_ != scaling_) {
    content_ += Num(scaling_, 4) + " Tz\n";
    writtenScaling_ = scaling_;
  }
  if (writtenFill_ != fill_ && !fill_.empty()) {
    content_ += fill_ + "\n";
    writtenFill_ = fill_;
  }
  if (moved_) {
    const double x = std::round(textX_ * 1000) / 1000, y = std::round(textY_ * 1000) / 1000;
    content_ += Num(x - lineX_) + " " + Num(y - lineY_) + " Td\n";
    lineX_ = x;
    lineY_ = y;
    moved_ = false;
  }
  content_ += CodeString(codes) + "Tj\n";
  pageFonts_.insert(font_);
  if (font.Vertical()) {
    textY_ -= static_cast<double>(codes.size() / 2) * fontSize_;
  } else {
    textX_ += font.Advance(codes) * fontSize_ / 1000 * scaling_ / 100;
  }
}

std::string Document::IdHex() const {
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
  char hex[40];
  std::snprintf(hex, sizeof hex, "%016llX%016llX", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return hex;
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
  const std::string archive =
      settings_.pdfa == PdfALevel::kNone
          ? std::string()
          : WritePdfAParts(out_, settings_.pdfa, profile_, settings_.info, settings_.date);
  const int catalog = out_.Reserve();
  out_.BeginObject(catalog);
  out_.Write("<</Type/Catalog/Pages " + Ref(pagesObject_) + archive + ">>");
  out_.EndObject();
  std::string info;
  for (const auto& [key, value] : settings_.info) info += "/" + key + TextString(value);
  if (!settings_.date.empty()) info += "/CreationDate(" + settings_.date + ")";
  int infoObject = 0;
  if (!info.empty()) {
    infoObject = out_.Reserve();
    out_.BeginObject(infoObject);
    out_.Write("<<" + info + ">>");
    out_.EndObject();
  }
  out_.Finish(catalog, infoObject, IdHex(), IsPdfA1(settings_.pdfa));
}

void Document::Discard() { out_.Discard(); }

}  // namespace pdflib
