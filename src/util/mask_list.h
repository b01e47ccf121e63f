// File mask lists such as "*.jpg,*.tif". A mask is compared as a whole with
// the file's extension; it is not a wildcard pattern.
#pragma once

#include <string_view>

namespace pixdoc {

bool MatchesMaskList(std::string_view fileName, std::string_view maskList);

}  // namespace pixdoc
