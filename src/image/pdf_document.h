// The PDF library object of one conversion and the document and page opened
// in it, each ended by its owner on every way out.
#pragma once

#include <string>

#include "src/pdf/pdflib_binding.h"
#include "src/settings/conversion_settings.h"

namespace pixdoc {

// Owns one library object (PDF_new, "errorpolicy" "return") and, once Begin
// has run, its document. Only End writes the document; the destructor
// deletes the object, which discards a document that was never ended, so a
// failed conversion leaves no PDF and an earlier file of that name stays as
// it was. Nothing the destructor meets is raised, so it never replaces the
// failure that is leaving the conversion.
class PdfDocument {
 public:
  // Raises "pdflib对象创建失败!" when the library gives no object.
  PdfDocument();
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // Sets the document information and begins the document at `writtenPath`
  // (the hidden name it is written under); `outputPath` is the name the PDF
  // is known by. A PDF/A document also gets the deployed sRGB profile as
  // its output intent, and one the library cannot begin raises
  // "PDF文件保存失败!" + outputPath + " " + the library's error at once.
  void Begin(const std::string& writtenPath, const std::string& outputPath,
             PdfAConformance pdfa = PdfAConformance::None);

  // Ends the document, writing the file. Raises "PDF文件保存失败!" +
  // outputPath + " " + the library's error when the file could not be
  // written, rather than letting it pass as an unqualified image of size 0.
  void End();

  PdfHandle Handle() const { return pdf_; }

 private:
  PdfHandle pdf_ = nullptr;
  std::string outputPath_;
};

// One page of the document, from PDF_begin_page_ext to PDF_end_page_ext; the
// page is ended also when filling it raised, so the library always sees its
// calls in order (a document in which a page failed is discarded anyway).
class PdfPage {
 public:
  PdfPage(PdfHandle pdf, double width, double height);
  ~PdfPage();
  PdfPage(const PdfPage&) = delete;
  PdfPage& operator=(const PdfPage&) = delete;

  // The page is shown turned clockwise by `degrees` (0, 90, 180 or 270)
  // when it ends; its content stays as it was placed.
  void SetRotation(int degrees) { rotation_ = degrees; }

 private:
  PdfHandle pdf_;
  int rotation_ = 0;
};

}  // namespace pixdoc
