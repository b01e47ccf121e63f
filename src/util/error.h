// The one error type of pixdoc, and the rule for failure in each layer.
//
// The core (src/) raises pixdoc::Error. Its text is the whole user-facing
// message (UTF-8): a fixed Chinese phrase directly followed by the value
// concerned, e.g. "图像加载失败!" + path, with the system's own reason
// (strerror text, exit status) where one exists. Callers show or log it
// unchanged; the run driver turns it into one log line (util/log_text.h).
//
// Layers below the core keep their own convention at their boundary, and the
// core translates it exactly once, where it calls them:
//   - the imaging layer (platform/imaging): bool + a reason text;
//   - the PDF library's C interface (helpers/pdflib): -1 + PDF_get_errmsg;
//   - platform/os: bool + errno text (ChildProcess::Start), or a result
//     struct that says what happened to a child process.
// No exception crosses the PDF library's C interface.
//
// A function either reports failure by its result or raises; it does not do
// one or the other depending on a flag. The exceptions are the disk helpers
// whose callers may tolerate a failure (DeleteFileRetry, DeleteFolderTree,
// EnsureFolder): they take an OnFailure value, so the call says which it
// wants. Results that must not be ignored are [[nodiscard]].
#pragma once

#include <stdexcept>
#include <string>

namespace pixdoc {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
  [[nodiscard]] std::string Message() const { return what(); }
};

// For the disk helpers that may either return false or raise.
enum class OnFailure {
  ReturnFalse,  // leave the file system as the failed attempt left it, return false
  Raise,        // raise pixdoc::Error with the helper's message
};

}  // namespace pixdoc
