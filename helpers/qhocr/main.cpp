// qhocr: the OCR helper that the OCR runner starts for one page image (see
// helper_arguments.h for the command line and status_file.h for the answer),
// or keeps running for many pages (serve_pages.h).
#include <string_view>

#include "helpers/qhocr/helper_run.h"
#include "helpers/qhocr/serve_pages.h"
#include "src/ocr/helper/helper_serving.h"

int main(int argc, char** argv) {
  if ((argc == 2 || argc == 3) && std::string_view(argv[1]) == pixdoc::ocr::kHelperServeFlag) {
    return pixdoc::qhocr::ServePages(argv[0], argc == 3 ? argv[2] : nullptr);
  }
  return pixdoc::qhocr::RunHelper(argc, argv);
}
