// The regions of a page in symbol mode: a symbol dictionary and a text
// region for the symbols, a generic region for whatever is no symbol.
#pragma once

#include <cstdint>
#include <vector>

#include "helpers/jbig2/bitmap.h"
#include "helpers/jbig2/segment_writer.h"

namespace pixdoc::jbig2 {

// Adds the page's region segments (page 1) to file; verbose tells what went
// where on stderr.
void AddSymbolModeSegments(FileWriter& file, const Bitmap& page, double threshold,
                           bool verbose);

}  // namespace pixdoc::jbig2
