// A private folder below the system's temporary folder for one test,
// removed with everything in it (also what a test made read-only).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace pixdoc::testing {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pixdoc_test_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Ends with "/".
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + name; }
  std::filesystem::path operator/(const std::string& name) const { return path_ + name; }

  // Writes `bytes` to Path() + relative, creating the folders above it.
  std::string Write(const std::string& relative, const std::string& bytes = "x") const {
    std::filesystem::path full(path_ + relative);
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out << bytes;
    return full.string();
  }

  std::string MakeFolder(const std::string& relative) const {
    std::filesystem::create_directories(path_ + relative);
    std::string full = path_ + relative;
    if (full.back() != '/') full.push_back('/');
    return full;
  }

 private:
  std::string path_;
};

}  // namespace pixdoc::testing
