// The library's one internal error; its text becomes PDF_get_errmsg and its
// kind PDF_get_errnum.
#pragma once

#include <stdexcept>
#include <string>

#include "helpers/pdflib/pdflib.h"

namespace pdflib {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message, int number = PDF_ERRNUM_GENERAL)
      : std::runtime_error(message), number_(number) {}

  // One of the PDF_ERRNUM_ values.
  int Number() const noexcept { return number_; }

 private:
  int number_;
};

// The output file could not be written (a full disk, a folder gone).
inline Failure WriteFailure(const std::string& path, const std::string& reason) {
  return Failure("Couldn't write PDF file '" + path + "' (" + reason + ")", PDF_ERRNUM_WRITE);
}

}  // namespace pdflib
