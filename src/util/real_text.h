// Real numbers as text for command lines and log lines: general form, at most
// 15 significant digits, no trailing zeros, "." as decimal point whatever the
// locale ("0.4005", "0.9", "12", "1e-05").
#pragma once

#include <string>

namespace pixdoc {

[[nodiscard]] std::string FormatReal(double value);

}  // namespace pixdoc
