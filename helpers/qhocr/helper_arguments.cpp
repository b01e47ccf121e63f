/*
 * Validates the helper's fixed-position command line. The argument count must be exactly
 * kArgumentCount, and the fields are checked in order, so why receives a Chinese message for the
 * first problem only. Results are parsed into a local and moved into arguments only on success.
 */
#include "helpers/qhocr/helper_arguments.h"

#include <charconv>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace pixdoc::qhocr {
namespace {

bool IsOneOf(std::string_view value, std::initializer_list<std::string_view> allowed) {
  for (std::string_view candidate : allowed) {
    if (value == candidate) return true;
  }
  return false;
}

}  // namespace

bool ParseLanguage(std::string_view text, int& languageIndex) {
  std::string_view digits = text;
  // A leading minus is accepted so that a value like "-1" counts as a number. It then maps to
  // index 0 instead of being refused.
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty()) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  // Examples: "4" gives 4. "7", "-3" and an overflowing "99999999999999999999" all give 0. "3a"
  // returns false.
  long long value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  const bool inRange = error == std::errc() && end == text.data() + text.size() && value >= 0 &&
                       value <= 6;
  languageIndex = inRange ? static_cast<int>(value) : 0;
  return true;
}

bool ParseHelperArguments(int argc, const char* const* argv, HelperArguments& arguments,
                          std::string& why) {
  // argv[0] is the program name. The reported count is clamped to 0 when argc is 0.
  if (argc - 1 != kArgumentCount) {
    why = "需要" + std::to_string(kArgumentCount) + "个参数,收到" +
          std::to_string(argc < 1 ? 0 : argc - 1) + "个";
    return false;
  }
  HelperArguments parsed;
  parsed.imagePath = argv[1];
  parsed.textPath = argv[2];
  parsed.imageMode = argv[3];
  const std::string_view fixed = argv[4];
  parsed.tempImagePath = argv[5];
  const std::string_view language = argv[6];
  const std::string_view box = argv[7];
  parsed.caption = argv[8];
  const std::string_view option = argv[9];

  if (parsed.imagePath.empty()) why = "图像路径为空";
  else if (parsed.textPath.empty()) why = "文本结果路径为空";
  else if (!IsOneOf(parsed.imageMode, {"0", "1", "2"})) why = "图像模式不是0、1或2: " + parsed.imageMode;
  else if (fixed != "0") why = "第4个参数不是0: " + std::string(fixed);
  else if (parsed.tempImagePath.empty()) why = "临时图像路径为空";
  else if (!ParseLanguage(language, parsed.languageIndex)) why = "语言代码不是十进制数: " + std::string(language);
  else if (!IsOneOf(box, {"0", "1"})) why = "内容框参数不是0或1: " + std::string(box);
  else if (!IsOneOf(option, {"0", "1"})) why = "第9个参数不是0或1: " + std::string(option);
  // why must be empty on entry, because any text already in it makes the call fail.
  if (!why.empty()) return false;

  // Both values were already checked to be "0" or "1", so only "1" sets the flag.
  parsed.contentBox = box == "1";
  parsed.option = option == "1";
  arguments = std::move(parsed);
  return true;
}

}  // namespace pixdoc::qhocr
