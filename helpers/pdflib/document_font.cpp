/*
 * Turns the characters a document shows in one font into two-byte codes, and at the end writes
 * that font into the PDF. Codes hands out a new code the first time a character is seen and
 * records its glyph, width and text in tables indexed by that code. Advance measures widths from
 * those tables or straight from the font program. Write must come after the last Codes call: it
 * writes the Type0 font, its CIDFont, the descriptor, an optional CIDSet, the subset program and
 * the ToUnicode map.
 */
#include "helpers/pdflib/document_font.h"

#include <algorithm>
#include <map>

#include "helpers/pdflib/pdf_failure.h"
#include "helpers/pdflib/utf8_text.h"

namespace pdflib {
namespace {

std::string Hex4(uint32_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
  return text;
}

// A character above U+FFFF becomes a surrogate pair, so eight digits: U+1F600 gives D83DDE00.
std::string HexUtf16(char32_t code) {
  std::string bytes;
  AppendUtf16Be(bytes, code);
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    out += Hex4((uint32_t(uint8_t(bytes[i])) << 8) | uint8_t(bytes[i + 1]));
  }
  return out;
}

// Six capitals naming the subset, the same for the same characters.
std::string SubsetTag(const std::vector<char32_t>& text) {
  // A 32-bit FNV-1a hash over the characters in code order, so the same characters used in a
  // different first-use order give a different tag.
  uint32_t h = 2166136261u;
  for (char32_t c : text) h = (h ^ static_cast<uint32_t>(c)) * 16777619u;
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    // Each letter is one base-26 digit of the hash, lowest digit first.
    tag.push_back(static_cast<char>('A' + h % 26));
    h /= 26;
  }
  return tag;
}

// Starts with a space to follow a key; inside an array the caller strips it with substr(1).
std::string Ref(int object) { return " " + std::to_string(object) + " 0 R"; }

// The most frequent width among the characters (code 0, .notdef, aside):
// the font's default width. 1000 when there are no characters.
int CommonWidth(const std::vector<int>& widths) {
  std::map<int, int> frequency;
  // Index 0 (.notdef) is left out of the count but still lands in /W when its width differs.
  for (size_t i = 1; i < widths.size(); ++i) ++frequency[widths[i]];
  int common = 1000, best = 0;
  for (const auto& [width, count] : frequency) {
    // The map runs in ascending width and only a strictly higher count wins, so a tie goes to the
    // smaller width: counts {250:2, 600:2} give 600? No, 250.
    if (count > best) common = width, best = count;
  }
  return common;
}

// The /W array's contents: each run of codes whose width is not the default,
// as "first[w w ...]".
std::string ListedWidths(const std::vector<int>& widths, int common) {
  std::string w;
  // Widths [500, 600, 600, 250] with common 600 give "0[500]3[250]".
  for (size_t i = 0; i < widths.size();) {
    if (widths[i] == common) {
      ++i;
      continue;
    }
    w += std::to_string(i) + "[";
    size_t j = i;
    for (; j < widths.size() && widths[j] != common; ++j) {
      w += (j > i ? " " : "") + std::to_string(widths[j]);
    }
    w += "]";
    i = j;
  }
  return w;
}

std::string FontDescriptor(const FontProgram& program, const std::string& name, int file) {
  const int* b = program.BBox();
  return "<</Type/FontDescriptor/FontName/" + name + "/Flags 4/FontBBox[" +
         std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]) + " " +
         std::to_string(b[3]) + "]/ItalicAngle 0/Ascent " + std::to_string(program.Ascent()) +
         "/Descent " + std::to_string(program.Descent()) + "/CapHeight " +
         std::to_string(program.Ascent()) + "/StemV 80/FontFile2" + Ref(file) + ">>";
}

// The ToUnicode CMap: every code back to its text, in groups of at most 100
// entries as the CMap format allows.
std::string ToUnicodeMap(const std::vector<char32_t>& textOf) {
  std::string cmap =
      "/CIDInit/ProcSet findresource begin 12 dict begin begincmap/CIDSystemInfo<</Registry"
      "(Adobe)/Ordering(UCS)/Supplement 0>>def/CMapName/Adobe-Identity-UCS def/CMapType 2 def\n"
      "1 begincodespacerange<0000><FFFF>endcodespacerange\n";
  // Code 0 is never mapped; with 251 entries the groups cover codes 1-100, 101-200 and 201-250.
  for (size_t first = 1; first < textOf.size(); first += 100) {
    const size_t last = std::min(textOf.size(), first + 100);
    cmap += std::to_string(last - first) + " beginbfchar\n";
    for (size_t i = first; i < last; ++i) {
      cmap += "<" + Hex4(static_cast<uint32_t>(i)) + "><" + HexUtf16(textOf[i]) + ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap CMapName currentdict/CMap defineresource pop end end";
  return cmap;
}

// The number of glyphs of a TrueType font program (its maxp table); 0 when
// the table cannot be found.
size_t GlyphCount(const std::string& font) {
  auto get16 = [&](size_t at) {
    // Reads past the end give 0, so a truncated font ends the search instead of overrunning.
    return at + 2 <= font.size() ? (size_t(uint8_t(font[at])) << 8) | uint8_t(font[at + 1]) : 0;
  };
  auto get32 = [&](size_t at) { return (get16(at) << 16) | get16(at + 2); };
  const size_t tables = get16(4);
  for (size_t i = 0; i < tables; ++i) {
    // The table directory starts after a 12-byte header, 16 bytes per entry, with the table's
    // offset at +8; numGlyphs sits 4 bytes into maxp.
    const size_t entry = 12 + 16 * i;
    if (entry + 16 > font.size()) break;
    if (font.compare(entry, 4, "maxp") == 0) return get16(get32(entry + 8) + 4);
  }
  return 0;
}

}  // namespace

DocumentFont::DocumentFont(std::shared_ptr<FontProgram> program, int object, bool vertical,
                           bool noNotdef)
    : program_(std::move(program)), object_(object), vertical_(vertical), noNotdef_(noNotdef) {
  // Code 0 is .notdef, and its glyph is always kept with its outline.
  textOf_.push_back(0);
  glyphs_.push_back({0, true});
  widths_.push_back(program_->Width(0));
}

std::string DocumentFont::Codes(const std::vector<char32_t>& text, bool visible) {
  std::string codes;
  codes.reserve(text.size() * 2);
  for (char32_t c : text) {
    auto found = codeOf_.find(c);
    uint16_t code = 0;
    if (found == codeOf_.end()) {
      // Leaves 0xFFFE and 0xFFFF unused, so every code fits in two bytes.
      if (textOf_.size() >= 0xFFFE) throw Failure("too many different characters in one font");
      code = static_cast<uint16_t>(textOf_.size());
      codeOf_[c] = code;
      textOf_.push_back(c);
      const uint16_t glyph = ShownGlyph(c);
      glyphs_.push_back({glyph, false});
      widths_.push_back(program_->Width(glyph));
    } else {
      code = found->second;
    }
    // Only ever turns an outline on: text shown once visibly keeps its outline even if later shown
    // invisibly.
    if (visible) glyphs_[code].outline = true;
    codes.push_back(static_cast<char>(code >> 8));
    codes.push_back(static_cast<char>(code & 0xFF));
  }
  return codes;
}

double DocumentFont::Advance(const std::string& codes) const {
  double sum = 0;
  // A trailing odd byte is ignored.
  for (size_t i = 0; i + 1 < codes.size(); i += 2) {
    sum += widths_[(size_t(uint8_t(codes[i])) << 8) | uint8_t(codes[i + 1])];
  }
  return sum;
}

double DocumentFont::Advance(const std::vector<char32_t>& text) const {
  double sum = 0;
  for (char32_t c : text) {
    const auto found = codeOf_.find(c);
    // A character not yet coded is measured through the program, so measuring leaves the tables
    // unchanged.
    sum += found != codeOf_.end() ? widths_[found->second] : program_->Width(ShownGlyph(c));
  }
  return sum;
}

uint16_t DocumentFont::ShownGlyph(char32_t c) const {
  uint16_t glyph = program_->GlyphOf(c);
  // Without noNotdef a missing character stays .notdef (0).
  if (glyph != 0 || !noNotdef_) return glyph;
  for (char32_t blank : {U' ', U'\u3000', U'\u00A0'}) {
    if ((glyph = program_->GlyphOf(blank)) != 0) return glyph;
  }
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  throw Failure("Font " + program_->PostScriptName() + " lacks " + code +
                " and has no blank to show instead; PDF/A forbids .notdef");
}

void DocumentFont::Write(Writer& out, bool cidSet) {
  const int cidFont = out.Reserve(), descriptor = out.Reserve(), file = out.Reserve(),
            toUnicode = out.Reserve();
  // The tag is computed from every code given out so far, so a Codes call after Write would not be
  // reflected in the name.
  const std::string name = SubsetTag(textOf_) + "+" + program_->PostScriptName();

  out.BeginObject(object_);
  out.Write("<</Type/Font/Subtype/Type0/BaseFont/" + name +
            (vertical_ ? "/Encoding/Identity-V" : "/Encoding/Identity-H") + "/DescendantFonts[" + Ref(cidFont).substr(1) + "]/ToUnicode" +
            Ref(toUnicode) + ">>");
  out.EndObject();

  const int common = CommonWidth(widths_);
  const std::string w = ListedWidths(widths_, common);
  out.BeginObject(cidFont);
  out.Write("<</Type/Font/Subtype/CIDFontType2/BaseFont/" + name +
            "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor" +
            Ref(descriptor) + "/DW " + std::to_string(common) +
            (w.empty() ? "" : "/W[" + w + "]") +
            // Every character one em high, its vertical origin 0.88 em above
            // the baseline and centred across (the readers' defaults, written
            // out so that none has to guess).
            (vertical_ ? "/DW2[880 -1000]" : "") + "/CIDToGIDMap/Identity>>");
  out.EndObject();

  // The outline flags decide which glyphs keep their shapes in the subset.
  const std::string program = program_->Subset(glyphs_);
  std::string descriptorText = FontDescriptor(*program_, name, file);
  int cidSetObject = 0;
  if (cidSet) {
    cidSetObject = out.Reserve();
    // Inserted before the descriptor's closing ">>".
    descriptorText.insert(descriptorText.size() - 2, "/CIDSet" + Ref(cidSetObject));
  }
  out.BeginObject(descriptor);
  out.Write(descriptorText);
  out.EndObject();
  if (cidSet) {
    // One bit per CID, first CID in the high bit: every glyph of the
    // subset (the codes' own, then the parts of composite glyphs) is a CID.
    const size_t count = std::max(textOf_.size(), GlyphCount(program));
    std::string bits((count + 7) / 8, '\0');
    for (size_t cid = 0; cid < count; ++cid) {
      bits[cid / 8] = static_cast<char>(bits[cid / 8] | (0x80 >> (cid % 8)));
    }
    out.WriteDeflated(cidSetObject, "", bits);
  }

  // Length1 is the uncompressed size of the program, which the embedded stream needs.
  out.WriteDeflated(file, "/Length1 " + std::to_string(program.size()), program);
  out.WriteDeflated(toUnicode, "", ToUnicodeMap(textOf_));
}

}  // namespace pdflib
