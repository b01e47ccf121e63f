// The page text of a layout document, assembled word by word.
#pragma once

#include <string>
#include <string_view>

namespace pixdoc::ocr {

// Joins the recognised words of a page in recognition order. Within a
// region a word is preceded by one blank unless it and the word before it
// meet in a script written without blanks (BlankBetween: Chinese and
// Japanese words join, Latin, Cyrillic and Korean words keep their blanks);
// a word of another region than the previous one starts a new line
// ("\r\n"). The previous region starts as 0, so a first word in region 0 is
// preceded by a blank when its first character is below code 255, and a
// first word in any other region by a line break. Text is UTF-8.
class PageTextAssembler {
 public:
  void Add(int regionId, std::string_view word);
  [[nodiscard]] const std::string& Text() const { return text_; }

 private:
  std::string text_;
  std::string previousWord_;  // of the current region; empty at its start
  int previousRegion_ = 0;
};

}  // namespace pixdoc::ocr
