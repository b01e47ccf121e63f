/*
 * Turns setting text into whole numbers, maps the OCR language list index, and clamps values into
 * a setting's range.
 */
#include "src/settings/conversion_settings.h"

#include <charconv>

namespace pixdoc {

const std::array<std::string_view, 7>& OcrLanguageItems() {
  static constexpr std::array<std::string_view, 7> items{
      "简体中文", "繁体中文", "英文", "朝鲜文", "日文", "俄文", "法文"};
  return items;
}

std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // A single leading '+' is skipped; "+", "", "12a" and values beyond int give nullopt.
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

int SpinTextValue(std::string_view text) { return WholeNumber(text).value_or(0); }

int OcrLanguageFromIndex(int selectedIndex) {
  // Indexes outside 1 to 6 map to 0.
  return selectedIndex >= 1 && selectedIndex <= 6 ? selectedIndex : 0;
}

int ClampSetting(int value, SettingRange range) {
  return value < range.minimum ? range.minimum : value > range.maximum ? range.maximum : value;
}

}  // namespace pixdoc
