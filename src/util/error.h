// The one error type of pixdoc. Its text is the whole user-facing message
// (UTF-8), e.g. "图像加载失败!" followed by the path; callers show or log it
// unchanged.
#pragma once

#include <stdexcept>
#include <string>

namespace pixdoc {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
  const std::string Message() const { return what(); }
};

}  // namespace pixdoc
