// The one error type of the accurate recogniser. A page with no text is not
// an error (no lines); these are the cases where reading could not run.
#pragma once

#include <stdexcept>
#include <string>

namespace pixdoc::ppocr {

enum class PpocrErrorKind {
  NotInstalled,      // a network or the character list is missing or unreadable
  UnusablePage,      // the page's pixels are not a picture the engine takes
  RecognitionFailed  // a network refused its input
};

class PpocrError : public std::runtime_error {
 public:
  PpocrError(PpocrErrorKind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  [[nodiscard]] PpocrErrorKind Kind() const { return kind_; }

 private:
  PpocrErrorKind kind_;
};

}  // namespace pixdoc::ppocr
