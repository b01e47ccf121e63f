// File mask lists such as "*.jpg,*.tif". A mask is compared as a whole with
// the file's extension; it is not a wildcard pattern.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pixdoc {

[[nodiscard]] bool MatchesMaskList(std::string_view fileName, std::string_view maskList);

// A mask list taken apart once, for testing many names against it.
class MaskList {
 public:
  explicit MaskList(std::string_view maskList);
  [[nodiscard]] bool Matches(std::string_view fileName) const;
  [[nodiscard]] bool Empty() const { return items_.empty(); }

 private:
  std::vector<std::string> items_;
  bool everything_ = false;
};

}  // namespace pixdoc
