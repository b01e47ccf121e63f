#include "src/util/real_text.h"

#include <charconv>
#include <system_error>

namespace pixdoc {

std::string FormatReal(double value) {
  // to_chars never consults the locale, unlike printf, so a German desktop
  // still hands "0.85" and not "0,85" to the encoder.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  if (result.ec != std::errc{}) return {};
  return std::string(buffer, result.ptr);
}

}  // namespace pixdoc
