// Build-time tool: renders the helper's sample page from an installed font.
//
//   render_demo_page FONT_FILE FACE_INDEX OUTPUT.tif
//
// The page is a few lines of large Chinese text on a small white page,
// black and white, 300 dpi, Group 4 TIFF. Large glyphs on a small page keep
// the helper's self-check quick and its result certain; the recognizer puts
// the page on its minimum canvas itself.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every line holds the phrase the environment check looks for.
const char* const kLines[] = {"pixdoc 开发环境检查", "OCR 开发环境"};
constexpr int kPixelSize = 56;  // glyph em size in pixels (about 13 pt at 300 dpi)
constexpr int kMargin = 40;
constexpr int kLineGap = 28;
constexpr int kResolution = 300;

struct LibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

int Fail(const std::string& message) {
  std::fprintf(stderr, "render_demo_page: %s\n", message.c_str());
  return 1;
}

// The code points of UTF-8 text; the lines above are well-formed.
std::vector<char32_t> CodePoints(const std::string& text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 1;
    char32_t point = lead;
    if (lead >= 0xF0) {
      length = 4;
      point = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      point = lead & 0x0F;
    } else if (lead >= 0xC0) {
      length = 2;
      point = lead & 0x1F;
    }
    for (int k = 1; k < length && i + k < text.size(); ++k)
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    points.push_back(point);
    i += length;
  }
  return points;
}

// Width of a line in pixels: the sum of the glyph advances.
bool LineWidth(FT_Face face, const std::vector<char32_t>& line, int& width) {
  width = 0;
  for (const char32_t point : line) {
    if (FT_Load_Char(face, point, FT_LOAD_DEFAULT) != 0) return false;
    width += static_cast<int>(face->glyph->advance.x >> 6);
  }
  return true;
}

// Draws the glyph's one-bit bitmap with its origin at (x, baseline).
void DrawGlyph(PIX* page, const FT_GlyphSlot glyph, int x, int baseline) {
  const FT_Bitmap& bitmap = glyph->bitmap;
  const int left = x + glyph->bitmap_left;
  const int top = baseline - glyph->bitmap_top;
  const auto width = static_cast<int>(pixGetWidth(page));
  const auto height = static_cast<int>(pixGetHeight(page));
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const unsigned char* bits = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
    for (unsigned column = 0; column < bitmap.width; ++column) {
      if ((bits[column / 8] & (0x80 >> (column % 8))) == 0) continue;
      const int px = left + static_cast<int>(column);
      const int py = top + static_cast<int>(row);
      if (px >= 0 && py >= 0 && px < width && py < height) pixSetPixel(page, px, py, 1);
    }
  }
}

// The lines of kLines, each on its own baseline, on a page just large
// enough for them and the margins; null with the reason in `why`.
PixPtr RenderLines(FT_Face face, std::string& why) {
  std::vector<std::vector<char32_t>> lines;
  int textWidth = 0;
  for (const char* text : kLines) {
    lines.push_back(CodePoints(text));
    int width = 0;
    if (!LineWidth(face, lines.back(), width)) {
      why = std::string("the font has no glyph for a character of ") + text;
      return nullptr;
    }
    textWidth = std::max(textWidth, width);
  }
  const auto ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  const auto descender = static_cast<int>(-(face->size->metrics.descender >> 6));
  const int lineHeight = ascender + descender + kLineGap;
  const int pageWidth = textWidth + 2 * kMargin;
  const int pageHeight = static_cast<int>(lines.size()) * lineHeight - kLineGap + 2 * kMargin;

  PixPtr page(pixCreate(pageWidth, pageHeight, 1));
  if (!page) {
    why = "cannot make the page";
    return nullptr;
  }
  pixSetResolution(page.get(), kResolution, kResolution);
  int baseline = kMargin + ascender;
  for (const auto& line : lines) {
    int x = kMargin;
    for (const char32_t point : line) {
      if (FT_Load_Char(face, point, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0 ||
          face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
        why = "cannot render a one-bit glyph";
        return nullptr;
      }
      DrawGlyph(page.get(), face->glyph, x, baseline);
      x += static_cast<int>(face->glyph->advance.x >> 6);
    }
    baseline += lineHeight;
  }
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: render_demo_page FONT_FILE FACE_INDEX OUTPUT.tif");
  const std::string fontFile = argv[1];
  const long faceIndex = std::strtol(argv[2], nullptr, 10);
  const std::string output = argv[3];

  FT_Library rawLibrary = nullptr;
  if (FT_Init_FreeType(&rawLibrary) != 0) return Fail("FreeType cannot start");
  const LibraryPtr library(rawLibrary);
  FT_Face rawFace = nullptr;
  if (FT_New_Face(library.get(), fontFile.c_str(), faceIndex, &rawFace) != 0)
    return Fail("cannot open the font " + fontFile);
  const FacePtr face(rawFace);
  if (FT_Set_Pixel_Sizes(face.get(), 0, kPixelSize) != 0) return Fail("cannot size the font");

  std::string why;
  const PixPtr page = RenderLines(face.get(), why);
  if (!page) return Fail(why);
  if (pixWriteTiff(output.c_str(), page.get(), IFF_TIFF_G4, "w") != 0) {
    std::remove(output.c_str());
    return Fail("cannot write " + output);
  }
  return 0;
}
