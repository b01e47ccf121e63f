/*
 * Reads the /proc/self/exe link for the running executable's path; empty when reading fails.
 */
#include "platform/os/executable_path.h"

#include <filesystem>
#include <system_error>

namespace pixdoc::os {

std::string ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

}  // namespace pixdoc::os
