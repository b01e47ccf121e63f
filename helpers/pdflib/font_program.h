// A TrueType font file opened once per process, and the subsets cut from
// it for embedding.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "helpers/pdflib/font_lookup.h"

namespace pdflib {

struct SubsetGlyph {
  uint16_t glyph = 0;    // glyph index in the font
  bool outline = false;  // false: the glyph keeps its width but no shape
};

class FontProgram {
 public:
  // Shared, cached per file and face; raises Failure when the file is not
  // a TrueType font with outlines.
  static std::shared_ptr<FontProgram> Open(const FontLocation& where);
  ~FontProgram();
  FontProgram(const FontProgram&) = delete;
  FontProgram& operator=(const FontProgram&) = delete;

  uint16_t GlyphOf(char32_t code);  // 0 when the font lacks the character
  int Width(uint16_t glyph) const;  // advance in 1/1000 em
  const std::string& PostScriptName() const { return name_; }
  int Ascent() const { return ascent_; }
  int Descent() const { return descent_; }
  const int* BBox() const { return bbox_; }

  // A TrueType font whose glyph i is glyphs[i] (composite parts appended
  // after them), without hinting programs or instructions.
  std::string Subset(const std::vector<SubsetGlyph>& glyphs);

 private:
  struct SubsetGlyphs {
    std::string glyf, loca, hmtx;
    uint16_t count = 0;
  };

  FontProgram() = default;
  void OpenFace(const FontLocation& where);
  void TakePostScriptName();
  void ReadMetrics();
  SubsetGlyphs CutGlyphs(const std::vector<SubsetGlyph>& glyphs);
  std::string Table(uint32_t tag, uint64_t offset = 0, uint64_t length = 0);
  std::string GlyphData(uint16_t glyph);

  std::mutex mutex_;
  void* library_ = nullptr;  // FT_Library
  void* face_ = nullptr;     // FT_Face
  std::string name_;
  int unitsPerEm_ = 1000;
  int ascent_ = 0, descent_ = 0;
  int bbox_[4] = {0, 0, 0, 0};
  bool longLoca_ = false;
  uint16_t glyphCount_ = 0;
  std::vector<uint32_t> loca_;
  std::vector<uint16_t> advances_;
  std::vector<int16_t> bearings_;
  std::string head_, hhea_, maxp_;
};

}  // namespace pdflib
