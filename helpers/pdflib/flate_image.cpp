/*
 * Streams an image as a Flate-compressed XObject in which every row starts with a PNG filter type
 * byte. The constructor writes the image dictionary and opens the deflate stream. AddRow filters
 * and deflates one row at a time against the previous row, which is kept in previous_. Finish
 * closes the stream, so the calls must come in that order, with AddRow once per row.
 */
#include "helpers/pdflib/flate_image.h"

#include <cstdlib>

namespace pdflib {
namespace {

// The Paeth predictor returns whichever of left (a), above (b) or upper-left (c) lies nearest to a
// + b - c; on ties it prefers a, then b.
unsigned char Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
  return static_cast<unsigned char>(pb <= pc ? b : c);
}

}  // namespace

// Rows are packed bits: 100 pixels of 3 colours at 8 bits give 300 bytes, and 10 one-bit grey
// pixels give (10 + 7) / 8 = 2. Pixels narrower than a byte still step one byte back, hence the
// floor of 1 in pixelBytes_. Each candidate buffer has one extra leading byte for the filter type.
FlateImageWriter::FlateImageWriter(Writer& out, int object, uint32_t width, uint32_t height,
                                   int colours, int bitsPerComponent,
                                   const std::string& colourSpace)
    : out_(out),
      rowBytes_((size_t{width} * colours * bitsPerComponent + 7) / 8),
      pixelBytes_(std::max<size_t>(1, size_t(colours) * bitsPerComponent / 8)),
      previous_(rowBytes_, 0),
      candidate_(rowBytes_ + 1),
      best_(rowBytes_ + 1) {
  const std::string bpc = std::to_string(bitsPerComponent);
  const std::string dict = "/Subtype/Image/Width " + std::to_string(width) +
                           "/Height " + std::to_string(height) + colourSpace +
                           "/BitsPerComponent " + bpc + "/DecodeParms<</Predictor 15/Colors " +
                           std::to_string(colours) + "/BitsPerComponent " + bpc + "/Columns " +
                           std::to_string(width) + ">>";
  out_.BeginDeflateStream(object, dict);
}

void FlateImageWriter::AddRow(const unsigned char* row) {
  // The usual heuristic: the filter whose output has the smallest sum of
  // absolute (signed) values compresses best.
  long bestScore = -1;
  // Tries all five filter types. candidate_[0] holds the type, so the winning buffer is complete
  // as it stands. The swap keeps the best without copying, and the old best becomes the next
  // scratch buffer.
  for (unsigned char type = 0; type <= 4; ++type) {
    candidate_[0] = type;
    long score = 0;
    for (size_t i = 0; i < rowBytes_; ++i) {
      // Bytes to the left of the first pixel count as 0, and so does the whole row above the first
      // row, because previous_ starts zeroed.
      const int a = i >= pixelBytes_ ? row[i - pixelBytes_] : 0;
      const int b = previous_[i];
      const int c = i >= pixelBytes_ ? previous_[i - pixelBytes_] : 0;
      int predicted = 0;
      switch (type) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = Paeth(a, b, c); break;
        default: break;
      }
      const auto v = static_cast<unsigned char>(row[i] - predicted);
      candidate_[i + 1] = v;
      // Filtered bytes wrap modulo 256, so 250 stands for -6 and scores 6.
      score += v < 128 ? v : 256 - v;
    }
    if (bestScore < 0 || score < bestScore) {
      bestScore = score;
      best_.swap(candidate_);
    }
  }
  out_.Deflate(best_.data(), best_.size());
  // The unfiltered row is kept, because every prediction uses raw neighbours.
  previous_.assign(row, row + rowBytes_);
}

void FlateImageWriter::Finish() { out_.EndDeflateStream(); }

}  // namespace pdflib
