// The helper's command line: exactly nine arguments, in the order the OCR
// runner writes them.
//
//   qhocr IMAGE TEXT MODE FIXED TEMP LANGUAGE BOX CAPTION OPTION
//
//   IMAGE     the page image to recognise; a file name "demo" with no file
//             behind it asks for the built-in sample page (demo_page.h)
//   TEXT      where the page text goes (UTF-8); the layout document goes
//             beside it, same folder and base name, ".xml"
//   MODE      image mode "0", "1" or "2" (see ocr/page/page_preparation.h)
//   FIXED     always "0"
//   TEMP      the helper's temporary image; its folder also receives the
//             status file and the sample page
//   LANGUAGE  row of the OCR language list in decimal; a number outside
//             0..6 means 0
//   BOX       "1": crop to the content box first; "0": the whole image
//   CAPTION   free text naming the attempt; shown nowhere
//   OPTION    "1" or "0"; accepted and without effect (both of the runner's
//             callers pass "1")
#pragma once

#include <string>
#include <string_view>

namespace pixdoc::qhocr {

inline constexpr int kArgumentCount = 9;

struct HelperArguments {
  std::string imagePath;
  std::string textPath;
  std::string imageMode;  // "0", "1" or "2"
  std::string tempImagePath;
  int languageIndex = 0;  // 0..6
  bool contentBox = false;
  std::string caption;
  bool option = false;
};

// The language row of a request: a decimal number, possibly negative; any
// number outside 0..6 (also one too long for a long long) stands for row 0.
// False for text that is no decimal number.
[[nodiscard]] bool ParseLanguage(std::string_view text, int& languageIndex);

// Reads argv[1..argc-1]. False, with what is wrong in `why`, when there are
// not exactly nine arguments or one of them is not what its place allows;
// an empty path counts as wrong.
[[nodiscard]] bool ParseHelperArguments(int argc, const char* const* argv,
                                        HelperArguments& arguments, std::string& why);

}  // namespace pixdoc::qhocr
