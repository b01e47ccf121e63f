/*
 * Tells whether two paths reach one file: first by normalised text, then by device and inode.
 */
#include "src/image/same_file.h"

#include <sys/stat.h>

#include <filesystem>

namespace pixdoc {

bool IsSameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  // The text comparison also matches an output path that does not exist yet.
  if (fs::path(a).lexically_normal() == fs::path(b).lexically_normal()) return true;
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace pixdoc
