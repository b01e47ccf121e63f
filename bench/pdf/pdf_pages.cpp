// Builds one PDF from image files through pdflib.so's C interface, one
// page per image, as pixdoc does (used by pdf_whole_process.sh).
//   pdf_pages OUTPUT.pdf TYPE IMAGE...      TYPE: JPEG, JPEG2000, TIFF, JBIG2
#include <cstdio>
#include <string>

#include "helpers/pdflib/pdflib.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OUTPUT.pdf TYPE IMAGE...\n", argv[0]);
    return 2;
  }
  PDF* p = PDF_new();
  PDF_set_parameter(p, "errorpolicy", "return");
  PDF_set_info(p, "Creator", "pdf_pages");
  PDF_set_parameter(p, "textformat", "utf8");
  if (PDF_begin_document(p, argv[1], 0, nullptr) == -1) {
    std::fprintf(stderr, "%s\n", PDF_get_errmsg(p));
    PDF_delete(p);
    return 1;
  }
  int status = 0;
  for (int i = 3; i < argc && status == 0; ++i) {
    PDF_begin_page_ext(p, 595, 842, nullptr);
    const int image = PDF_load_image(p, argv[2], argv[i], 0, nullptr);
    if (image == -1) {
      std::fprintf(stderr, "%s\n", PDF_get_errmsg(p));
      status = 1;
    } else {
      PDF_fit_image(p, image, 0, 0, "adjustpage fitmethod=meet");
      PDF_close_image(p, image);
    }
    PDF_end_page_ext(p, nullptr);
  }
  if (PDF_end_document(p, nullptr) == -1 && status == 0) {
    std::fprintf(stderr, "%s\n", PDF_get_errmsg(p));
    status = 1;
  }
  PDF_delete(p);
  return status;
}
