// One image importer of the PDF library, driven through its C interface as
// the conversion drives it: a document on tmpfs, one page, the fuzz input
// loaded as an image of type PIXDOC_FUZZ_IMAGETYPE, placed and written.
// Besides the sanitizers it checks the library's promise that a document in
// which a call failed is not left on disk, under its name or any other.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "helpers/pdflib/pdflib.h"

namespace {

struct PdfDeleter {
  void operator()(PDF* p) const { PDF_delete(p); }
};
using PdfPtr = std::unique_ptr<PDF, PdfDeleter>;

// Only the input file may remain once the document is gone.
void ExpectOnlyInput(const pixdoc::fuzz::FuzzScratch& scratch, const char* when) {
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Path("."))) {
    if (entry.path().filename() == "input") continue;
    std::fprintf(stderr, "pixdoc fuzz: %s left %s\n", when, entry.path().c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pixdoc::fuzz::FuzzScratch& scratch = pixdoc::fuzz::Scratch();
  const std::string image = scratch.Write("input", data, size);
  const std::string output = scratch.Path("page.pdf");

  {
    PdfPtr pdf(PDF_new());
    if (!pdf) std::abort();
    PDF_set_parameter(pdf.get(), "errorpolicy", "return");
    PDF_set_parameter(pdf.get(), "deterministic", "true");
    if (PDF_begin_document(pdf.get(), output.c_str(), 0, nullptr) == -1) std::abort();
    PDF_begin_page_ext(pdf.get(), 595, 842, nullptr);
    const int handle = PDF_load_image(pdf.get(), PIXDOC_FUZZ_IMAGETYPE, image.c_str(), 0, nullptr);
    if (handle != -1) {
      PDF_fit_image(pdf.get(), handle, 0, 0, "adjustpage dpi=300 fitmethod=meet");
      PDF_close_image(pdf.get(), handle);
    }
    PDF_end_page_ext(pdf.get(), nullptr);
    if (PDF_end_document(pdf.get(), nullptr) == -1) {
      ExpectOnlyInput(scratch, "a failed document");
    }
  }
  scratch.Remove("page.pdf");
  ExpectOnlyInput(scratch, "a deleted document");
  return 0;
}
