// Reads the page to encode: a 1-bit image as it is, anything else Leptonica
// can read converted to grey and thresholded at 128.
#pragma once

#include <stdexcept>
#include <string>

#include "helpers/jbig2/bitmap.h"

namespace pixdoc::jbig2 {

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PageImage {
  Bitmap bitmap;
  int x_ppi = 0;  // 0 when the file states none
  int y_ppi = 0;
};

// Throws InputError with a message naming the file.
PageImage ReadPageImage(const std::string& path);

}  // namespace pixdoc::jbig2
