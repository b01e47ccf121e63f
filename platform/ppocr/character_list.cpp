/*
 * Loads the character list in class order: an empty text for the blank, one entry per line, then a
 * space.
 */
#include "platform/ppocr/character_list.h"

#include <fstream>

#include "platform/ppocr/ppocr_error.h"

namespace pixdoc::ppocr {

CharacterList CharacterList::Load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw PpocrError(PpocrErrorKind::NotInstalled, "PP-OCR character list unreadable: " + path.string());
  }
  CharacterList list;
  list.texts_.emplace_back();  // the blank
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    list.texts_.push_back(line);
  }
  // A file with no lines leaves only the blank; an empty line still counts as a class.
  if (list.texts_.size() < 2) {
    throw PpocrError(PpocrErrorKind::NotInstalled, "PP-OCR character list empty: " + path.string());
  }
  list.texts_.emplace_back(" ");
  return list;
}

}  // namespace pixdoc::ppocr
