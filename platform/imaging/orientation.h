// How a file says its stored picture is to be shown. EXIF (in a JPEG's APP1
// segment) and TIFF's Orientation tag number the eight ways alike: 1 as
// stored, 2 mirrored left to right, 3 turned half round, 4 mirrored top to
// bottom, 5 to 8 with rows and columns exchanged (6 turned a quarter
// clockwise, as phones held upright write their photos; 8 a quarter
// counter-clockwise; 5 and 7 mirrored as well). Every viewer shows the
// picture so; the imaging layer gives frames as shown.
#pragma once

#include <string>

#include "platform/imaging/pix_ptr.h"

namespace pixdoc::imaging {

inline constexpr int kAsStored = 1;

// The orientation of a JPEG file's EXIF data, 1 when it has none or gives
// none of the eight. Reads only the segments before the picture's data, and
// never more than the file holds.
[[nodiscard]] int JpegExifOrientation(const std::string& path);

// Whether the picture as shown has its stored rows for columns (5 to 8).
[[nodiscard]] bool ExchangesSides(int orientation);

// Whether showing it mirrors the stored picture (2, 4, 5, 7): no turn of a
// page shows it so.
[[nodiscard]] bool Mirrors(int orientation);

// The clockwise turn (0, 90, 180, 270) that shows a stored picture of an
// orientation that does not mirror it.
[[nodiscard]] int ClockwiseTurn(int orientation);

namespace detail {

// The stored picture `pix` as the orientation shows it; `pix` itself when it
// is shown as stored. Raises CodecFailure when memory runs out.
[[nodiscard]] PixPtr ShownAsOriented(PixPtr pix, int orientation);

}  // namespace detail
}  // namespace pixdoc::imaging
