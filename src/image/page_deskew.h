// Straightening a page scanned a few degrees crooked (--deskew): the stored
// page image is turned back by the angle its lines stand at, before it is
// encoded, so that the archived page, its text layer and every reader see
// level lines.
#pragma once

#include <string>
#include <vector>

#include "platform/imaging/image_view.h"

namespace pixdoc {

// Measures the skew of the page in `view` and turns its bitmap back by it,
// keeping its size (corners that come in are white). A black-and-white page
// is turned by shears, which move every pixel whole and make no new grey;
// grey and colour pages are turned by area mapping. The angle is measured
// on the lines of text (up to 7 degrees either way); a page on which no
// angle is found with confidence, or whose angle is below a tenth of a
// degree, is left as it is. Returns the angle the page was turned by, in
// degrees, counter-clockwise positive; 0 when it was left. Raises
// "图像转换失败!" when the turned page cannot be made.
double DeskewPage(imaging::ImageView& view);

// " 纠偏:" followed by the angle each page was turned by, in degrees with two
// decimals, separated by commas: the field the log's size line ends in when
// pages are straightened.
[[nodiscard]] std::string DeskewText(const std::vector<double>& pageAngles);

}  // namespace pixdoc
