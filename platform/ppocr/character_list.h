// The recogniser's classes as text: class 0 is the CTC blank, classes 1 to N
// are the lines of the character list (ppocr_keys_v1.txt, one UTF-8
// character a line), class N + 1 is the space, as the Chinese recogniser was
// trained.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pixdoc::ppocr {

class CharacterList {
 public:
  // Throws PpocrError(NotInstalled) when the file cannot be read or holds no
  // characters.
  static CharacterList Load(const std::filesystem::path& path);

  [[nodiscard]] int Classes() const { return static_cast<int>(texts_.size()); }
  // The text of a non-blank class (1 to Classes() - 1).
  [[nodiscard]] const std::string& Text(int cls) const { return texts_[static_cast<std::size_t>(cls)]; }

 private:
  std::vector<std::string> texts_;
};

}  // namespace pixdoc::ppocr
