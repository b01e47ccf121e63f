// The helper kept running for a run (ocr/helper/helper_serving.h): one page
// request after another, each handled as the one-shot command line would
// be, with the recogniser's model loaded once.
#pragma once

namespace pixdoc::qhocr {

// `program` is argv[0]: the status file's name derives from it as in the
// one-shot call. Returns the process's exit status: 0 at the end of the
// input, 2 when a request is malformed or an answer cannot be written.
int ServePages(const char* program) noexcept;

}  // namespace pixdoc::qhocr
