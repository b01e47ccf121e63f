// The limits of what a document's pages and content can carry, shared by
// the parts of Document (document.cpp, document_images.cpp,
// document_text.cpp).
#pragma once

#include <cmath>

#include "helpers/pdflib/pdf_writer.h"

namespace pdflib {

constexpr double kUnitLimit = 14400;      // points a side that readers accept
constexpr double kLargestPage = 14400000;  // with a user unit of up to 1000
// Readers accept no page smaller than 3 units a side. A smaller page that
// is asked for (a provisional size before adjustpage, a tiny scan) is
// written at that size, with its content at its own size in the lower left.
constexpr double kSmallestPage = 3;
// Horizontal scaling in percent: a word stretched to a thousand times its
// own width is the most a text layer can mean.
constexpr double kLargestScaling = 100000;

inline bool UsablePageSide(double side) { return side > 0 && side <= kLargestPage; }

// A position or size the content can carry (NaN fails every comparison).
inline bool Writable(double value) { return std::fabs(value) <= kLargestNumber; }

}  // namespace pdflib
