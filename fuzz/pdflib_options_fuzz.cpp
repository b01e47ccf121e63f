// The option lists of the PDF library's C interface. The input is split at
// line ends into the option lists of one document's calls, in the order the
// conversion makes them: begin_document, begin_page_ext, load_image (of a
// small valid TIFF), fit_image, end_page_ext, end_document. A missing list
// is passed as null.
#include <tiffio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_scratch.h"
#include "helpers/pdflib/pdflib.h"

namespace {

// Lets the unique_ptr release the library handle with PDF_delete when it goes out of scope.
struct PdfDeleter {
  void operator()(PDF* p) const { PDF_delete(p); }
};
using PdfPtr = std::unique_ptr<PDF, PdfDeleter>;

// TIFFClose writes out and closes the file, so the page is complete once the pointer is destroyed.
struct TiffDeleter {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

// A 16 x 16 bilevel page with a diagonal, uncompressed, 200 dpi.
std::string WritePageTiff() {
  // The file is opened for writing, and the fuzzer aborts if it cannot be created.
  const std::string path = pixdoc::fuzz::Scratch().Path("page.tif");
  std::unique_ptr<TIFF, TiffDeleter> tif(TIFFOpen(path.c_str(), "w"));
  if (!tif) std::abort();
  constexpr int kSide = 16;
  TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, kSide);
  TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, kSide);
  TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  // One strip holds all 16 rows.
  TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, kSide);
  TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, 200.0f);
  TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, 200.0f);
  TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  for (int y = 0; y < kSide; ++y) {
    std::array<std::uint8_t, kSide / 8> row{};
    // Row y sets only pixel x = y. For y = 9 that is byte 1, mask 0x40, drawn black under
    // MINISWHITE.
    row[static_cast<std::size_t>(y / 8)] = static_cast<std::uint8_t>(0x80 >> (y % 8));
    // A scanline that cannot be written aborts rather than leaving a broken page for every input.
    if (TIFFWriteScanline(tif.get(), row.data(), static_cast<std::uint32_t>(y), 0) < 0) {
      std::abort();
    }
  }
  // The pointer's destructor runs on return, so the file is closed before the caller opens it.
  return path;
}

constexpr std::size_t kCalls = 6;

std::array<std::optional<std::string>, kCalls> SplitLists(std::string_view input) {
  std::array<std::optional<std::string>, kCalls> lists;
  // Lists are taken until six are found or the input ends. For "a\n\nb", lists 0 to 2 are "a", ""
  // and "b", and lists 3 to 5 stay empty optionals. A trailing newline adds no empty list.
  for (std::size_t i = 0; i < kCalls && !input.empty(); ++i) {
    const std::size_t end = input.find('\n');
    lists[i] = std::string(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  return lists;
}

// A missing list gives a null pointer, while an empty line gives an empty string, so both cases
// reach the library.
const char* ListOf(const std::optional<std::string>& list) {
  return list ? list->c_str() : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the TIFF is written once per process and shared by every input.
  static const std::string page = WritePageTiff();
  const std::string output = pixdoc::fuzz::Scratch().Path("options.pdf");
  const auto lists =
      SplitLists(std::string_view(reinterpret_cast<const char*>(data), size));

  {
    PdfPtr pdf(PDF_new());
    if (!pdf) std::abort();
    PDF_set_parameter(pdf.get(), "errorpolicy", "return");
    PDF_set_parameter(pdf.get(), "deterministic", "true");
    PDF_begin_document(pdf.get(), output.c_str(), 0, ListOf(lists[0]));
    PDF_begin_page_ext(pdf.get(), 595, 842, ListOf(lists[1]));
    // The returned handle is passed on to fit_image and close_image.
    const int image = PDF_load_image(pdf.get(), "TIFF", page.c_str(), 0, ListOf(lists[2]));
    PDF_fit_image(pdf.get(), image, 0, 0, ListOf(lists[3]));
    PDF_close_image(pdf.get(), image);
    PDF_end_page_ext(pdf.get(), ListOf(lists[4]));
    PDF_end_document(pdf.get(), ListOf(lists[5]));
  }
  // The handle has already been deleted at the end of the block above, so the output is removed
  // only after the library has let go of it.
  pixdoc::fuzz::Scratch().Remove("options.pdf");
  return 0;
}
