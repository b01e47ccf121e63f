// Preparing the encoder's input: the encoder reads 1-bit BMP files.
#pragma once

#include <string>

namespace pixdoc {

enum class BitmapCheck {
  Unreadable,    // the file cannot be opened or its header not parsed
  UnknownType,   // the content names no image format we read
  BilevelBmp,    // a BMP of 1 bit per sample, 1 sample per pixel: usable as it is
  NeedsConvert,  // any other image
};

// Looks at the header only (through the imaging layer); pixels are not
// decoded.
[[nodiscard]] BitmapCheck CheckEncoderInput(const std::string& path);

// Loads the first frame of `source` (false: "cannot be loaded"), thresholds
// it at 128 of 255 unless it is already bilevel, and writes it as a 1-bit BMP
// to `bmpPath` (`saved` false when that fails).
[[nodiscard]] bool WriteBilevelBmp(const std::string& source, const std::string& bmpPath, bool& saved);

}  // namespace pixdoc
