#pragma once

#include <string>

namespace pixdoc::os {

// Absolute path of the running executable (/proc/self/exe).
[[nodiscard]] std::string ExecutablePath();

}  // namespace pixdoc::os
