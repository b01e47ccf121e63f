// Helpers shared by the window tests.
#pragma once

#include <string>
#include <vector>

namespace pixdoc::testing {

// Replaces the message box with a recorder (text, caption).
void RecordMessages();
struct ShownMessage {
  std::string text;
  std::string caption;
};
std::vector<ShownMessage>& ShownMessages();

// A fresh folder below the system's temporary folder, removed with its owner.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }  // ends with "/"
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace pixdoc::testing
