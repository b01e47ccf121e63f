// Ownership of Leptonica images.
#pragma once

#include <leptonica/allheaders.h>

#include <memory>

namespace pixdoc::imaging {

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

struct NumaDeleter {
  void operator()(NUMA* numa) const { numaDestroy(&numa); }
};
using NumaPtr = std::unique_ptr<NUMA, NumaDeleter>;

}  // namespace pixdoc::imaging
