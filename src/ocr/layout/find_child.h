// Element lookup in an OCR layout document, tolerant of letter case, blanks
// around names and extra levels of nesting.
#pragma once

#include <pugixml.hpp>

#include <string_view>

namespace pixdoc::ocr {

// Visits the children of `start` depth-first in document order (each child
// before its own descendants, all of them before the next child) and returns
// the first whose name, trimmed of blanks (codes 0..32) and lower-cased
// (A-Z), equals `name` treated the same way; an empty node when none does.
// The walk keeps no stack of its own depth, so a document nested a million
// levels deep is searched without exhausting the call stack.
[[nodiscard]] pugi::xml_node FindChildByName(pugi::xml_node start, std::string_view name);

}  // namespace pixdoc::ocr
