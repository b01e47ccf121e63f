// An image XObject written row by row, Flate-compressed with PNG predictors
// chosen per row (lossless; a scanned photo shrinks far better than with
// Flate alone).
#pragma once

#include <string>
#include <vector>

#include "helpers/pdflib/pdf_writer.h"

namespace pdflib {

class FlateImageWriter {
 public:
  // `colourSpace` is the dictionary text for /ColorSpace (and /Decode).
  FlateImageWriter(Writer& out, int object, uint32_t width, uint32_t height, int colours,
                   int bitsPerComponent, const std::string& colourSpace);
  size_t RowBytes() const { return rowBytes_; }
  void AddRow(const unsigned char* row);
  void Finish();

 private:
  Writer& out_;
  size_t rowBytes_;
  size_t pixelBytes_;
  std::vector<unsigned char> previous_;
  std::vector<unsigned char> candidate_;
  std::vector<unsigned char> best_;
};

}  // namespace pdflib
