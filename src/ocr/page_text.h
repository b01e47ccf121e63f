// The page text of a layout document, assembled word by word.
#pragma once

#include <string>
#include <string_view>

namespace pixdoc::ocr {

// Joins the recognised words of a page in recognition order. Within a
// region a word is preceded by one blank when its first character is below
// code 255 (Latin script), and by nothing otherwise (Chinese, Japanese and
// Korean words are joined as they stand); a word of another region than the
// previous one starts a new line ("\r\n"). The previous region starts as 0,
// so a first word in region 0 gets the blank rule and a first word in any
// other region is preceded by a line break. Text is UTF-8.
class PageTextAssembler {
 public:
  void Add(int regionId, std::string_view word);
  [[nodiscard]] const std::string& Text() const { return text_; }

 private:
  std::string text_;
  int previousRegion_ = 0;
};

}  // namespace pixdoc::ocr
