// qhocr: the OCR helper that the OCR runner starts for one page image (see
// helper_arguments.h for the command line and status_file.h for the answer).
#include "helper_run.h"

int main(int argc, char** argv) { return pixdoc::qhocr::RunHelper(argc, argv); }
