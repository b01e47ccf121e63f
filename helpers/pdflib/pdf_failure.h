// The library's one internal error; its text becomes PDF_get_errmsg.
#pragma once

#include <stdexcept>
#include <string>

namespace pdflib {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace pdflib
