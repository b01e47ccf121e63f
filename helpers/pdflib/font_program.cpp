/*
 * Loads a TrueType font through FreeType, reads the tables and metrics that PDF needs, and cuts
 * glyph subsets from it. Open shares one instance per file and face and runs OpenFace,
 * TakePostScriptName and ReadMetrics in that order, since the later steps read through the face.
 * Subset copies the chosen outlines with CutGlyphs, patches copies of head, hhea and maxp, and
 * joins six tables with AssembleFont. The instance mutex guards the FreeType face in GlyphOf and
 * Subset; the metrics do not change after opening.
 */
#include "helpers/pdflib/font_program.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <map>
#include <unordered_map>

#include "helpers/pdflib/pdf_failure.h"

namespace pdflib {
namespace {

// Big-endian reads raise Failure on short data, so a truncated table stops parsing instead of
// reading past its end.
uint32_t Get16(const std::string& s, size_t at) {
  if (at + 2 > s.size()) throw Failure("font table too short");
  return (uint32_t(uint8_t(s[at])) << 8) | uint8_t(s[at + 1]);
}
uint32_t Get32(const std::string& s, size_t at) { return (Get16(s, at) << 16) | Get16(s, at + 2); }
void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v >> 8);
  s[at + 1] = static_cast<char>(v);
}
void Append16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v >> 8));
  s.push_back(static_cast<char>(v));
}
void Append32(std::string& s, uint32_t v) {
  Append16(s, v >> 16);
  Append16(s, v & 0xFFFF);
}

// Sums big-endian 32-bit words with unsigned wraparound and zero-pads the tail: the three bytes 01
// 02 03 count as 0x01020300.
uint32_t Checksum(const std::string& data) {
  uint32_t sum = 0;
  std::string padded = data;
  padded.resize((data.size() + 3) & ~size_t{3}, '\0');
  for (size_t i = 0; i < padded.size(); i += 4) sum += Get32(padded, i);
  return sum;
}

// Removes hinting instructions and renumbers composite parts; `map` gives
// the new number of an old glyph and adds it to `queue` when it is new.
template <typename MapFn>
std::string CleanGlyph(const std::string& g, MapFn map) {
  // Fewer than 10 bytes means there is no glyph header, so the glyph becomes empty.
  if (g.size() < 10) return std::string();
  const int16_t contours = static_cast<int16_t>(Get16(g, 0));
  if (contours >= 0) {
    // A simple glyph's 10-byte header is followed by one 16-bit end point per contour, then the
    // instruction length; with 2 contours the length sits at 14. The instructions are dropped and
    // the length is written as 0.
    const size_t lengthAt = 10 + 2 * size_t(contours);
    const size_t instructions = Get16(g, lengthAt);
    std::string out = g.substr(0, lengthAt);
    Append16(out, 0);
    const size_t rest = lengthAt + 2 + instructions;
    if (rest > g.size()) throw Failure("font glyph damaged");
    out += g.substr(rest);
    return out;
  }
  std::string out = g;
  size_t at = 10;
  uint32_t flags = 0;
  // In each composite record, 0x0001 selects 16-bit arguments, and 0x0008, 0x0040 and 0x0080 add a
  // scale of 2, 4 or 8 bytes. 0x0020 means another part follows. Clearing 0x0100 and cutting the
  // glyph after the last record drops the trailing instructions.
  do {
    flags = Get16(out, at);
    const uint32_t part = Get16(out, at + 2);
    Put16(out, at, flags & ~0x0100u);  // no instructions
    Put16(out, at + 2, map(static_cast<uint16_t>(part)));
    at += 4 + ((flags & 0x0001) ? 4 : 2);
    if (flags & 0x0008) at += 2;
    else if (flags & 0x0040) at += 4;
    else if (flags & 0x0080) at += 8;
  } while (flags & 0x0020);
  if (at > out.size()) throw Failure("font glyph damaged");
  out.resize(at);
  return out;
}

// A TrueType file of TABLES (sorted by tag): the table directory, the
// tables on four-byte boundaries, and the checksum adjustment in "head".
std::string AssembleFont(const std::vector<std::pair<const char*, std::string*>>& tables) {
  // The search fields are fixed for six tables: 64 is 16 times 4, the largest power of two not
  // over 6; 2 is its log; and the range shift is 6 * 16 - 64 = 32. Callers must therefore pass
  // exactly six tables.
  const uint16_t n = static_cast<uint16_t>(tables.size());
  std::string font;
  Append32(font, 0x00010000);
  Append16(font, n);
  Append16(font, 64), Append16(font, 2), Append16(font, n * 16 - 64);  // 4 <= 6 < 8
  // Table data starts after the 12-byte header and one 16-byte directory entry per table, which is
  // 108 bytes for six. Each table's length is rounded up to a multiple of four.
  size_t offset = 12 + 16 * size_t{n};
  for (const auto& [tag, data] : tables) {
    font.append(tag, 4);
    Append32(font, Checksum(*data));
    Append32(font, static_cast<uint32_t>(offset));
    Append32(font, static_cast<uint32_t>(data->size()));
    offset += (data->size() + 3) & ~size_t{3};
  }
  size_t headAt = 0;
  for (const auto& [tag, data] : tables) {
    if (std::string(tag) == "head") headAt = font.size();
    font += *data;
    while (font.size() % 4 != 0) font.push_back('\0');
  }
  // The whole-file sum is taken while head's adjustment field is zero, which Subset ensures. The
  // field is then set so that the file sums to 0xB1B0AFBA.
  const uint32_t adjustment = 0xB1B0AFBAu - Checksum(font);
  font[headAt + 8] = static_cast<char>(adjustment >> 24);
  font[headAt + 9] = static_cast<char>(adjustment >> 16);
  font[headAt + 10] = static_cast<char>(adjustment >> 8);
  font[headAt + 11] = static_cast<char>(adjustment);
  return font;
}

}  // namespace

std::shared_ptr<FontProgram> FontProgram::Open(const FontLocation& where) {
  static std::mutex mutex;
  // The cache holds weak pointers, so a font lives while any caller or `recent` holds it. An
  // expired slot is refilled the next time that font is opened.
  static std::map<std::pair<std::string, int>, std::weak_ptr<FontProgram>> cache;
  static std::shared_ptr<FontProgram> recent;  // keeps the last font between documents
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = cache[{where.file, where.index}];
  if (auto existing = slot.lock()) return existing;

  // If any step throws Failure, the slot stays expired and the half-opened font is destroyed; its
  // destructor frees whatever FreeType objects it got.
  std::shared_ptr<FontProgram> font(new FontProgram());
  font->OpenFace(where);
  font->TakePostScriptName();
  font->ReadMetrics();
  slot = font;
  recent = font;
  return font;
}

// FreeType's face of the file, with its Unicode character map selected;
// raises Failure unless it is a TrueType font with outlines.
void FontProgram::OpenFace(const FontLocation& where) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) throw Failure("FreeType cannot start");
  // The library is stored at once so that the destructor frees it if a later step throws.
  library_ = library;
  FT_Face face = nullptr;
  if (FT_New_Face(library, where.file.c_str(), where.index, &face) != 0) {
    throw Failure("font file '" + where.file + "' cannot be read");
  }
  face_ = face;
  // Both glyf and loca are required, because subsets are cut from their outline data.
  if (!FT_IS_SFNT(face) || Table(TTAG_glyf).empty() || Table(TTAG_loca).empty()) {
    throw Failure("font file '" + where.file + "' is not a TrueType font with outlines");
  }
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
}

// The font's PostScript name, kept to the characters a PDF name may carry
// unescaped; "Font" when nothing is left.
void FontProgram::TakePostScriptName() {
  const char* ps = FT_Get_Postscript_Name(static_cast<FT_Face>(face_));
  for (const char* c = ps ? ps : "Font"; *c != '\0'; ++c) {
    const char ch = *c;
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
        ch == '-' || ch == '_') {
      name_.push_back(ch);
    }
  }
  if (name_.empty()) name_ = "Font";
}

// The tables and metrics that subsets and widths are made from, scaled to
// 1/1000 em where PDF wants them so.
void FontProgram::ReadMetrics() {
  head_ = Table(TTAG_head);
  hhea_ = Table(TTAG_hhea);
  maxp_ = Table(TTAG_maxp);
  const std::string loca = Table(TTAG_loca);
  const std::string hmtx = Table(TTAG_hmtx);
  // head holds units per em at 18, the loca format at 50 and the bounding box at 36 to 43. hhea
  // holds the ascender and descender at 4 and 6, and maxp holds the glyph count at 4. A units per
  // em of zero falls back to 1000, which avoids division by zero.
  unitsPerEm_ = static_cast<int>(Get16(head_, 18));
  if (unitsPerEm_ <= 0) unitsPerEm_ = 1000;
  longLoca_ = Get16(head_, 50) != 0;
  glyphCount_ = static_cast<uint16_t>(Get16(maxp_, 4));
  // Integer scaling truncates: 1854 units at 2048 per em give 905.
  auto scale = [&](int v) { return v * 1000 / unitsPerEm_; };
  for (int i = 0; i < 4; ++i) {
    bbox_[i] = scale(static_cast<int16_t>(Get16(head_, 36 + 2 * size_t(i))));
  }
  ascent_ = scale(static_cast<int16_t>(Get16(hhea_, 4)));
  descent_ = scale(static_cast<int16_t>(Get16(hhea_, 6)));
  loca_.resize(size_t{glyphCount_} + 1);
  for (size_t i = 0; i <= glyphCount_; ++i) {
    // Short loca entries store half the offset, hence the doubling. glyphCount_ + 1 entries give
    // every glyph an end offset.
    loca_[i] = longLoca_ ? Get32(loca, 4 * i) : 2 * Get16(loca, 2 * i);
  }
  // Glyphs past the last full metric share its advance; their bearings
  // follow in a list of their own.
  const size_t metrics = std::max<uint32_t>(1, Get16(hhea_, 34));
  // hhea's metric count is taken as at least 1, so glyphs past it always have an advance to share.
  // With 3 full metrics and 5 glyphs, glyphs 3 and 4 take glyph 2's advance and read their
  // bearings at bytes 12 and 14.
  advances_.resize(glyphCount_);
  bearings_.resize(glyphCount_);
  for (size_t i = 0; i < glyphCount_; ++i) {
    if (i < metrics) {
      advances_[i] = static_cast<uint16_t>(Get16(hmtx, 4 * i));
      bearings_[i] = static_cast<int16_t>(Get16(hmtx, 4 * i + 2));
    } else {
      advances_[i] = advances_[metrics - 1];
      const size_t at = 4 * metrics + 2 * (i - metrics);
      // Missing trailing bearings read as 0 instead of raising Failure.
      bearings_[i] = at + 2 <= hmtx.size() ? static_cast<int16_t>(Get16(hmtx, at)) : 0;
    }
  }
}

FontProgram::~FontProgram() {
  if (face_ != nullptr) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_ != nullptr) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

std::string FontProgram::Table(uint32_t tag, uint64_t offset, uint64_t length) {
  FT_Face face = static_cast<FT_Face>(face_);
  FT_ULong size = length;
  // A length of 0 means the rest of the table from `offset`. FreeType first reports the table's
  // length, and a missing table gives an empty string. An explicit length is read as asked and
  // raises Failure if it cannot be.
  if (length == 0) {
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &size) != 0) return std::string();
    size -= std::min<FT_ULong>(size, offset);
  }
  std::string data(size, '\0');
  if (size > 0 &&
      FT_Load_Sfnt_Table(face, tag, static_cast<FT_Long>(offset),
                         reinterpret_cast<FT_Byte*>(data.data()), &size) != 0) {
    throw Failure("font table cannot be read");
  }
  return data;
}

std::string FontProgram::GlyphData(uint16_t glyph) {
  // Empty for indices beyond the font and for glyphs without an outline, whose two loca offsets
  // are equal.
  if (glyph >= glyphCount_ || loca_[glyph + 1] <= loca_[glyph]) return std::string();
  return Table(TTAG_glyf, loca_[glyph], loca_[glyph + 1] - loca_[glyph]);
}

uint16_t FontProgram::GlyphOf(char32_t code) {
  // Every holder of this font shares the face, so FreeType calls go through mutex_.
  std::lock_guard<std::mutex> lock(mutex_);
  const FT_UInt glyph = FT_Get_Char_Index(static_cast<FT_Face>(face_), code);
  // Indices that FreeType reports at or past maxp's count also map to 0.
  return glyph < glyphCount_ ? static_cast<uint16_t>(glyph) : 0;
}

int FontProgram::Width(uint16_t glyph) const {
  if (glyph >= glyphCount_) return 0;
  return advances_[glyph] * 1000 / unitsPerEm_;
}

// The glyph outlines, their offsets and metrics of a subset whose glyph i is
// glyphs[i]; composite parts are appended as they are met.
FontProgram::SubsetGlyphs FontProgram::CutGlyphs(const std::vector<SubsetGlyph>& glyphs) {
  // Works on a copy that grows as composite parts are met. The loop therefore also processes parts
  // appended after the requested glyphs, and their own parts in turn.
  std::vector<SubsetGlyph> order = glyphs;
  std::unordered_map<uint16_t, uint16_t> partNumber;  // composite parts: old -> new
  SubsetGlyphs cut;
  for (size_t i = 0; i < order.size(); ++i) {
    const SubsetGlyph current = order[i];
    // Each pass adds exactly one 4-byte loca entry, so the entry count must always equal the glyph
    // number.
    if (cut.loca.size() / 4 != i) throw Failure("internal error in font subset");
    Append32(cut.loca, static_cast<uint32_t>(cut.glyf.size()));
    const uint16_t old = current.glyph < glyphCount_ ? current.glyph : 0;
    Append16(cut.hmtx, advances_[old]);
    Append16(cut.hmtx, static_cast<uint16_t>(bearings_[old]));
    // A glyph without an outline keeps its metrics but adds no data. Its loca offset equals the
    // next one, so it draws nothing.
    if (!current.outline) continue;
    // Each part is numbered once, keyed by its old index. A part that is also in the requested
    // list still gets its own copy at the end. Numbers stay below 0xFFFF.
    auto map = [&](uint16_t part) -> uint16_t {
      const auto known = partNumber.find(part);
      if (known != partNumber.end()) return known->second;
      if (order.size() >= 0xFFFF) throw Failure("font subset too large");
      const auto number = static_cast<uint16_t>(order.size());
      order.push_back({part, true});
      partNumber[part] = number;
      return number;
    };
    cut.glyf += CleanGlyph(GlyphData(old), map);
    while (cut.glyf.size() % 4 != 0) cut.glyf.push_back('\0');
  }
  // The final entry closes the last glyph, giving count + 1 offsets.
  Append32(cut.loca, static_cast<uint32_t>(cut.glyf.size()));
  cut.count = static_cast<uint16_t>(order.size());
  return cut;
}

std::string FontProgram::Subset(const std::vector<SubsetGlyph>& glyphs) {
  std::lock_guard<std::mutex> lock(mutex_);
  SubsetGlyphs cut = CutGlyphs(glyphs);
  std::string head = head_, hhea = hhea_, maxp = maxp_;
  // The edits go to copies, so the font's own tables stay unchanged for later subsets. Offsets are
  // written as 32 bits, matching the format flag set to 1. numberOfHMetrics equals the count
  // because hmtx holds a full entry for every glyph.
  Put16(head, 8, 0), Put16(head, 10, 0);  // checksum adjustment, set below
  Put16(head, 50, 1);                      // long loca offsets
  Put16(hhea, 34, cut.count);
  Put16(maxp, 4, cut.count);
  if (cut.glyf.empty()) cut.glyf.assign(4, '\0');  // some readers refuse an empty glyf
  // The tables are listed in tag order, as the directory requires, and there are six of them,
  // which the fixed search fields in AssembleFont assume.
  return AssembleFont({{"glyf", &cut.glyf}, {"head", &head}, {"hhea", &hhea},
                       {"hmtx", &cut.hmtx}, {"loca", &cut.loca}, {"maxp", &maxp}});
}

}  // namespace pdflib
