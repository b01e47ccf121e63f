/*
 * Parses a mask list once into lower-case items and tests file names against it by extension
 * alone. Full-width commas and both kinds of semicolon become commas before the split, and a "*.*"
 * item makes every name match.
 */
#include "src/util/mask_list.h"

#include <string>
#include <vector>

#include "src/util/paths.h"

namespace pixdoc {
namespace {

bool IsSeparatorBlank(char c) {
  auto code = static_cast<unsigned char>(c);
  // Every code from 1 to 32 separates, control characters included; NUL is left out because it
  // ends the list.
  return code >= 1 && code <= 32;
}

// Splits at "," and at runs of codes 1..32; an item that starts with a
// double quote runs to its closing quote, "" inside standing for one quote.
// A NUL ends the list.
std::vector<std::string> SplitMasks(std::string_view list) {
  std::vector<std::string> items;
  size_t i = 0;
  // Reading past the end gives NUL, so each loop stops at the end of the view without its own
  // bounds check.
  auto at = [&](size_t k) { return k < list.size() ? list[k] : '\0'; };
  while (IsSeparatorBlank(at(i))) ++i;
  while (at(i) != '\0') {
    std::string item;
    if (at(i) == '"') {
      ++i;
      while (at(i) != '\0') {
        if (at(i) == '"') {
          if (at(i + 1) == '"') {
            item.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item.push_back(at(i++));
      }
    } else {
      while (at(i) != '\0' && !IsSeparatorBlank(at(i)) && at(i) != ',') item.push_back(at(i++));
    }
    // An empty quoted item is kept as an empty string, and an empty string never matches.
    items.push_back(std::move(item));
    while (IsSeparatorBlank(at(i))) ++i;
    // Only one comma is skipped per item, so "*.jpg,,*.tif" yields an empty item between the two
    // masks.
    if (at(i) == ',') {
      do {
        ++i;
      } while (IsSeparatorBlank(at(i)));
    }
  }
  return items;
}

}  // namespace

MaskList::MaskList(std::string_view maskList) {
  std::string list = ReplaceText(maskList, "，", ",", {.all = true});
  list = ReplaceText(list, ";", ",", {.all = true});
  list = ReplaceText(list, "；", ",", {.all = true});
  items_ = SplitMasks(LowerAscii(list));
  for (const auto& item : items_) everything_ = everything_ || item == "*.*";
}

bool MaskList::Matches(std::string_view fileName) const {
  if (everything_) return true;
  std::string ext = ExtensionOf(fileName, true);
  for (const auto& item : items_) {
    // A mask matches only as "*" followed by the exact lowered extension: "*.jpg" matches "a.JPG",
    // but "a*.jpg" and "*.jp?" match nothing.
    if (item.size() == ext.size() + 1 && item[0] == '*' &&
        std::string_view(item).substr(1) == ext) {
      return true;
    }
  }
  return false;
}

bool MatchesMaskList(std::string_view fileName, std::string_view maskList) {
  return MaskList(maskList).Matches(fileName);
}

}  // namespace pixdoc
