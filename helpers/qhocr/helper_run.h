// One run of the OCR helper: reads the command line (helper_arguments.h),
// recognises the page in this process, writes the page text and the layout
// document, removes its temporary image and answers with the status file
// (status_file.h), always last.
#pragma once

namespace pixdoc::qhocr {

// The whole helper for one command line; returns the exit status of
// status_file.h. Raises nothing.
[[nodiscard]] int RunHelper(int argc, const char* const* argv) noexcept;

}  // namespace pixdoc::qhocr
