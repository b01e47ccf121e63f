// A font as one document uses it: a Type0 font with Identity-H coding whose
// character codes are our own numbers, given out in order of first use.
// The embedded TrueType subset holds only the characters shown; characters
// that were only ever shown invisibly keep their widths but no outlines,
// which is all that text search and copying need. A ToUnicode map gives
// every character back its text.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "helpers/pdflib/font_program.h"
#include "helpers/pdflib/pdf_writer.h"

namespace pdflib {

class DocumentFont {
 public:
  // A `vertical` font writes its text top to bottom (Identity-V), every
  // character one em high. `noNotdef`: a character the font lacks is shown
  // with the font's space (PDF/A forbids showing .notdef); its text stays in
  // the ToUnicode map.
  DocumentFont(std::shared_ptr<FontProgram> program, int object, bool vertical = false,
               bool noNotdef = false);
  int Object() const { return object_; }
  bool Vertical() const { return vertical_; }
  // Two-byte codes for the text; `visible` when the text will be painted.
  std::string Codes(const std::vector<char32_t>& text, bool visible);
  // Sum of the advances of the codes, in 1/1000 em.
  double Advance(const std::string& codes) const;
  // Sum of the advances of the characters, in 1/1000 em, without adding
  // them to the subset: measuring text puts nothing into the document.
  double Advance(const std::vector<char32_t>& text) const;
  // `cidSet`: the descriptor lists the subset's glyphs (PDF/A-1 asks it).
  void Write(Writer& out, bool cidSet = false);

 private:
  // The font's glyph for the character; without one, .notdef (0), or
  // under `noNotdef` the font's blank.
  uint16_t ShownGlyph(char32_t c) const;
  std::shared_ptr<FontProgram> program_;
  int object_;
  bool vertical_;
  bool noNotdef_;
  std::unordered_map<char32_t, uint16_t> codeOf_;
  std::vector<char32_t> textOf_;  // index = code; [0] is .notdef
  std::vector<SubsetGlyph> glyphs_;
  std::vector<int> widths_;
};

}  // namespace pdflib
