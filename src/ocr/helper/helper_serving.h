// The OCR helper as a kept process: started once with kHelperServeFlag as
// its first argument (and, optionally, a row of the OCR language list whose
// model it loads before its first request), it reads one page request after another on standard
// input and answers each on standard output, keeping its loaded model from
// one page to the next. A request is the nine arguments of the helper's
// one-shot command line, each followed by a NUL byte; the helper does
// exactly what that command line asks (status file, text and document
// results) and then answers with the exit status the one-shot call would
// have had, in decimal, and a line feed. The helper ends at the end of its
// input, and with the process that started it.
#pragma once

#include <cstddef>

namespace pixdoc::ocr {

inline constexpr const char* kHelperServeFlag = "--serve";
inline constexpr int kHelperRequestFields = 9;
// A request longer than this is not the runner's: the helper ends.
inline constexpr std::size_t kMaxHelperRequestBytes = 64 * 1024;

}  // namespace pixdoc::ocr
