#include "src/image/pdf_document.h"

#include "src/store/deploy.h"
#include "src/util/error.h"

namespace pixdoc {

PdfDocument::PdfDocument() : pdf_(PdfApi().PDF_new()) {
  if (!pdf_) throw Error("pdflib对象创建失败!");
  PdfApi().PDF_set_parameter(pdf_, "errorpolicy", "return");
}

// The C library raises nothing and PdfDelete swallows what deleting meets;
// a document still open is removed with the object, never ended.
PdfDocument::~PdfDocument() { PdfDelete(pdf_); }

namespace {

// The library's name for a conformance level.
const char* PdfAOption(PdfAConformance pdfa) {
  switch (pdfa) {
    case PdfAConformance::A2u: return "pdfa=PDF/A-2u";
    case PdfAConformance::A2b: return "pdfa=PDF/A-2b";
    case PdfAConformance::A1b: return "pdfa=PDF/A-1b";
    case PdfAConformance::None: break;
  }
  return nullptr;
}

}  // namespace

void PdfDocument::Begin(const std::string& writtenPath, const std::string& outputPath,
                        PdfAConformance pdfa) {
  outputPath_ = outputPath;
  const char* level = PdfAOption(pdfa);
  if (level == nullptr) {
    PdfBeginDocument(pdf_, writtenPath, nullptr);
    return;
  }
  // One sRGB output intent serves every page: colour pages are RGB, and
  // grey and black-and-white ones (DeviceGray) may go with any intent.
  const std::string profile = PdfUtf8(DeploySrgbProfile());
  PdfApi().PDF_set_parameter(pdf_, "iccprofile", profile.c_str());
  if (PdfBeginDocument(pdf_, writtenPath, level) == -1) {
    throw Error("PDF文件保存失败!" + outputPath_ + " " + PdfErrorText(pdf_));
  }
}

void PdfDocument::End() {
  if (PdfApi().PDF_end_document(pdf_, nullptr) == -1) {
    throw Error("PDF文件保存失败!" + outputPath_ + " " + PdfErrorText(pdf_));
  }
}

PdfPage::PdfPage(PdfHandle pdf, double width, double height) : pdf_(pdf) {
  PdfApi().PDF_begin_page_ext(pdf_, width, height, nullptr);
}

PdfPage::~PdfPage() {
  // An upright page ends with no option list, as it always did.
  const char* options = nullptr;
  if (rotation_ == 90) options = "rotate=90";
  if (rotation_ == 180) options = "rotate=180";
  if (rotation_ == 270) options = "rotate=270";
  PdfApi().PDF_end_page_ext(pdf_, options);
}

}  // namespace pixdoc
