// The helper kept running for a run (ocr/helper/helper_serving.h): one page
// request after another, each handled as the one-shot command line would
// be, with the recogniser's model loaded once.
#pragma once

namespace pixdoc::qhocr {

// `program` is argv[0]: the status file's name derives from it as in the
// one-shot call. `preloadLanguage`, when given, is a row of the OCR language
// list (as in a request) whose model is loaded before the first request is
// read; a model that cannot be loaded is left for the first page to report.
// Returns the process's exit status: 0 at the end of the input, 2 when a
// request is malformed or an answer cannot be written.
int ServePages(const char* program, const char* preloadLanguage) noexcept;

}  // namespace pixdoc::qhocr
