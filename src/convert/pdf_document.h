// The PDF library object of one conversion and the document and page opened
// in it, each ended by its owner on every way out.
#pragma once

#include <string>

#include "pdf/pdflib_binding.h"

namespace pixdoc {

// Owns one library object (PDF_new, "errorpolicy" "return") and, once Begin
// has run, its document. The destructor ends a document that is still open
// and then deletes the object; nothing it meets is raised, so it never
// replaces the failure that is leaving the conversion.
class PdfDocument {
 public:
  // Raises "pdflib对象创建失败!" when the library gives no object.
  PdfDocument();
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // Sets the document information and begins the document at outputPath.
  void Begin(const std::string& outputPath);

  // Ends the document, writing the file. Raises "PDF文件保存失败!" +
  // outputPath + " " + the library's error when the file could not be
  // written, rather than letting it pass as an unqualified image of size 0.
  void End(const std::string& outputPath);

  PdfHandle Handle() const { return pdf_; }

 private:
  PdfHandle pdf_ = nullptr;
  bool open_ = false;  // begun and not yet ended
};

// One page of the document, from PDF_begin_page_ext to PDF_end_page_ext; the
// page is ended also when filling it raised, so the document stays whole.
class PdfPage {
 public:
  PdfPage(PdfHandle pdf, double width, double height);
  ~PdfPage();
  PdfPage(const PdfPage&) = delete;
  PdfPage& operator=(const PdfPage&) = delete;

 private:
  PdfHandle pdf_;
};

}  // namespace pixdoc
