#include "platform/ocrengine/vertical_text.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/imaging/pix_ptr.h"
#include "platform/ocrengine/engine_error.h"
#include "platform/ocrengine/engine_words.h"
#include "platform/ocrengine/ocr_languages.h"
#include "platform/ocrengine/recognition_layout.h"
#include "platform/ocrengine/tess_api.h"

namespace pixdoc::ocrengine {
namespace {

struct VerticalRow {
  int id;
  const char* model;
};

constexpr std::array<VerticalRow, 4> kVerticalModels{{
    {2052, "chi_sim_vert"},
    {1028, "chi_tra_vert"},
    {18, "kor_vert"},
    {17, "jpn_vert"},
}};


// Only characters of words read with at least this confidence count when
// the two readings of an area are compared (as for the single-block
// fallback of layout analysis).
constexpr float kCountedConfidence = 50;
// Layout analysis judges the direction of a block's lines by how close
// characters stand to each other down and across: it found none of the
// lines of the horizontal A4 pages of bench/ocr vertical, and every column
// of the vertical pages. The vertical reading of an area replaces the
// horizontal one when it reads about as many characters confidently (this
// share of them) or more: a page set on a grid, as Chinese and Japanese
// are, reads confidently both ways, row by row across its columns in the
// wrong order too (two columns of Traditional Chinese: every line of the
// horizontal reading one character of each), and there the columns that
// the page's geometry or layout analysis found decide. Measured with the
// vertical model against the horizontal one: the made vertical pages of
// bench/ocr 210 against 178 (Simplified Chinese), 294 against 56
// (Japanese), 194 against 24 (the mixed page), 257 against 36 (Korean);
// a spread of two real pages of horizontal Japanese (a dark band down the
// gutter, its ink standing in columns) 515 against 786 and 526 against
// 748. Kept vertical at half the horizontal count, as before, the spread
// lost the order of its lines.
constexpr double kMinVerticalShare = 0.9;

// The page's columns as the vertical model's own layout analysis finds them
// replace its reading only when they read clearly more characters
// confidently. Measured on real Japanese pages (stage one of the wild-page
// corpus, tuning pages): two woodblock prints with frames and rules, where
// layout analysis calls no block vertical, read 95 against 71 and 85
// against 41 (0.39 of the vertical model's own reading before, 0.85 after);
// a spread of two pages of horizontal text read 785 against 786.
constexpr double kClearlyMore = 1.05;
// A reading is unsure when fewer than this share of its characters are
// read confidently: the woodblock prints above 0.15 to 0.26 with the
// horizontal model, the spreads 0.73 (which the page's own reading then
// spares a second reading of the whole page).
constexpr double kSureShare = 0.5;

// The margin around the vertical area: 1/12 inch (a character of 6 pt).
constexpr int kMarginPerInch = 12;
constexpr int kAssumedResolution = 300;
// Rows of a column area may be blank for 1/8 inch (a blank line of 9 pt).
constexpr int kColumnGapPerInch = 8;

// A copy of `page` that is white outside `area`. The engine reads the
// columns of a page so masked as well as on the whole page, and far worse
// when it is given the area alone (cropped or as a rectangle: 83 % of the
// characters of a Simplified Chinese page instead of 97 %).
imaging::PixPtr MaskedTo(PIX* page, const WordRect& area) {
  imaging::PixPtr masked(pixCreateTemplate(page));
  if (!masked) return nullptr;
  pixSetBlackOrWhite(masked.get(), L_SET_WHITE);
  pixRasterop(masked.get(), area.left, area.top, area.right - area.left, area.bottom - area.top,
              PIX_SRC, page, area.left, area.top);
  return masked;
}

// Layout analysis leaves parts of columns out of its vertical blocks (the
// ends of the longer columns, a stretch where every column has a blank):
// the area grows up and down while the rows of the page across its width
// hold ink with gaps of less than kColumnGapPerInch-th of an inch. A
// heading or caption stands further off.
void ExtendAlongColumns(PIX* page, int resolution, WordRect& area) {
  const WordRect band{area.left, 0, area.right, pixGetHeight(page)};
  imaging::PixPtr masked = MaskedTo(page, band);
  if (!masked) return;
  imaging::PixPtr binary(pixGetDepth(masked.get()) == 1 ? pixClone(masked.get())
                                                        : pixConvertTo1(masked.get(), 128));
  if (!binary) return;
  imaging::NumaPtr rows(pixCountPixelsByRow(binary.get(), nullptr));
  if (!rows) return;
  const int count = numaGetCount(rows.get());
  const int tolerance = std::max(1, resolution / kColumnGapPerInch);
  const auto inked = [&](int y) {
    l_int32 n = 0;
    numaGetIValue(rows.get(), y, &n);
    return n > 0;
  };
  for (int y = area.bottom, gap = 0; y < count && gap <= tolerance; ++y) {
    if (inked(y)) {
      area.bottom = y + 1;
      gap = 0;
    } else {
      ++gap;
    }
  }
  for (int y = area.top - 1, gap = 0; y >= 0 && gap <= tolerance; --y) {
    if (inked(y)) {
      area.top = y;
      gap = 0;
    } else {
      ++gap;
    }
  }
}

// The lengths of the blank stretches of a profile (ink per row or per
// column) that lie between two inked positions.
std::vector<int> Gaps(NUMA* profile) {
  std::vector<int> gaps;
  const int count = numaGetCount(profile);
  int run = 0;
  bool inked = false;
  for (int i = 0; i < count; ++i) {
    l_int32 n = 0;
    numaGetIValue(profile, i, &n);
    if (n > 0) {
      if (inked && run > 0) gaps.push_back(run);
      inked = true;
      run = 0;
    } else {
      ++run;
    }
  }
  return gaps;
}

int Median(std::vector<int> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Whether the text in `area` stands in columns: the blank stretches between
// its columns of ink are wider than those between its rows. Characters of a
// column stand closer to each other than the columns do, characters of a
// line closer than the lines. Chinese, Japanese and Korean set on a grid
// read confidently both ways, so the readings cannot tell; layout analysis
// takes some blocks of a short horizontal page for vertical (Korean).
bool ColumnsRunDown(PIX* page, const WordRect& area) {
  imaging::PixPtr masked = MaskedTo(page, area);
  if (!masked) return false;
  imaging::PixPtr binary(pixGetDepth(masked.get()) == 1 ? pixClone(masked.get())
                                                        : pixConvertTo1(masked.get(), 128));
  if (!binary) return false;
  imaging::NumaPtr rows(pixCountPixelsByRow(binary.get(), nullptr));
  imaging::NumaPtr columns(pixCountPixelsByColumn(binary.get()));
  if (!rows || !columns) return false;
  const std::vector<int> across = Gaps(columns.get()), down = Gaps(rows.get());
  if (across.empty()) return false;
  if (down.empty()) return true;
  return Median(across) > Median(down);
}

// The ink of `page` when it is a single column of characters (a strip off
// a spine, a narrow form field): at least kMinColumnLength times as tall as
// it is wide, and its characters (the runs of inked rows, joined across
// blanks of less than an eighth of the strip's width) on the median at
// least two thirds as tall as the strip is wide, as square characters
// standing one under another are. Lines of horizontal text in a narrow
// column are far lower than the column is wide. Layout analysis finds no
// vertical block in such a strip: every character stands alone.
constexpr int kMinColumnLength = 4;

// The box around the ink of `binary` (a page at 1 bit per pixel); none on
// a page without ink.
std::optional<WordRect> InkBox(PIX* binary) {
  BOX* inkBox = nullptr;
  if (pixClipToForeground(binary, nullptr, &inkBox) != 0 || inkBox == nullptr) {
    return std::nullopt;
  }
  l_int32 x = 0, y = 0, w = 0, h = 0;
  boxGetGeometry(inkBox, &x, &y, &w, &h);
  boxDestroy(&inkBox);
  if (w <= 0 || h <= 0) return std::nullopt;
  return WordRect{x, y, x + w, y + h};
}

// `binary`: the page at 1 bit per pixel.
std::optional<WordRect> SingleColumn(PIX* binary) {
  const std::optional<WordRect> found = InkBox(binary);
  if (!found) return std::nullopt;
  const WordRect ink = *found;
  const int x = ink.left, y = ink.top, w = ink.right - ink.left, h = ink.bottom - ink.top;
  if (h < kMinColumnLength * w) return std::nullopt;
  imaging::PixPtr strip;
  BOX* box = boxCreate(x, y, w, h);
  if (box == nullptr) return std::nullopt;
  strip.reset(pixClipRectangle(binary, box, nullptr));
  boxDestroy(&box);
  if (!strip) return std::nullopt;
  imaging::NumaPtr rows(pixCountPixelsByRow(strip.get(), nullptr));
  if (!rows) return std::nullopt;
  const int tolerance = std::max(1, w / 8);
  std::vector<int> runs;
  int start = -1, gap = 0;
  for (int row = 0; row < h; ++row) {
    l_int32 n = 0;
    numaGetIValue(rows.get(), row, &n);
    if (n > 0) {
      if (start < 0) start = row;
      gap = 0;
    } else if (start >= 0 && ++gap > tolerance) {
      runs.push_back(row - gap + 1 - start);
      start = -1;
      gap = 0;
    }
  }
  if (start >= 0) runs.push_back(h - gap - start);
  if (runs.size() < static_cast<std::size_t>(kMinColumnLength)) return std::nullopt;
  if (3 * Median(runs) < 2 * w) return std::nullopt;
  return ink;
}

// The box of the ink of `binary` (a page at 1 bit per pixel) when that ink
// stands in columns (ColumnsRunDown).
std::optional<WordRect> InkInColumns(PIX* binary) {
  const std::optional<WordRect> ink = InkBox(binary);
  if (!ink || !ColumnsRunDown(binary, *ink)) return std::nullopt;
  return ink;
}

bool CentreInside(const WordRect& word, const WordRect& area) {
  const int x = (word.left + word.right) / 2, y = (word.top + word.bottom) / 2;
  return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

// Numbers lines and blocks 0, 1, ... in the order of the words, a new one
// wherever the word's source (part) or its old number changes.
class Renumbering {
 public:
  void Add(std::vector<OcrWord>& out, OcrWord word, int part) {
    const std::pair<int, int> line{part, word.regionId}, block{part, word.lineId};
    if (line != lastLine_) ++region_, lastLine_ = line;
    if (block != lastBlock_) ++line_, lastBlock_ = block;
    word.regionId = region_;
    word.lineId = line_;
    out.push_back(std::move(word));
  }

 private:
  int region_ = -1, line_ = -1;
  std::pair<int, int> lastLine_{-1, -1}, lastBlock_{-1, -1};
};

// The page text: one line per line of words, a blank where the recogniser
// saw one.
std::string TextOf(const std::vector<OcrWord>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) {
      if (words[i].regionId != words[i - 1].regionId) {
        text += '\n';
      } else if (words[i].blanksBefore > 0) {
        text += ' ';
      }
    }
    text += words[i].text;
  }
  if (!text.empty()) text += '\n';
  return text;
}

// The words of `words` (horizontal text above or below the vertical area,
// from the reading of the whole page) read again as one block from the band
// of the page from `top` to `bottom` with `api` (the horizontal model, at
// the resolution it read the page at), when that reading has more
// confidently read characters. Read with the columns beside it, a heading
// over vertical columns falls apart into fragments of other characters;
// read alone it comes out whole.
void ReadBandAgain(tesseract::TessBaseAPI& api, PIX* page, int top, int bottom,
                   std::vector<OcrWord>& words) {
  if (words.empty() || bottom <= top) return;
  const int resolution = api.GetSourceYResolution();
  BOX* box = boxCreate(0, top, pixGetWidth(page), bottom - top);
  if (box == nullptr) return;
  imaging::PixPtr band(pixClipRectangle(page, box, nullptr));
  boxDestroy(&box);
  if (!band) return;
  api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
  api.SetImage(band.get());
  if (resolution > 0) api.SetSourceResolution(resolution);
  if (api.Recognize(nullptr) != 0) return;
  OcrLayout read = ReadLayout(api);
  OcrLayout before;
  before.words = words;
  if (read.ConfidentChars(kCountedConfidence) <= before.ConfidentChars(kCountedConfidence)) return;
  for (OcrWord& word : read.words) {
    word.rect.top += top;
    word.rect.bottom += top;
  }
  words = std::move(read.words);
}

// Clears the engine's page and results when a reading leaves, however it
// leaves: the next reading starts from an empty engine.
struct ClearedOnExit {
  tesseract::TessBaseAPI& api;
  ~ClearedOnExit() { api.Clear(); }
};

}  // namespace

std::string VerticalModelName(int languageId) {
  for (const VerticalRow& row : kVerticalModels) {
    if (row.id == languageId) return row.model;
  }
  return {};
}

bool VerticalModelInstalled(int languageId) {
  const std::string model = VerticalModelName(languageId);
  if (model.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(TessdataFolder() + model + ".traineddata", ec);
}

bool VerticalModelsInstalled() {
  return std::all_of(kVerticalModels.begin(), kVerticalModels.end(),
                     [](const VerticalRow& row) { return VerticalModelInstalled(row.id); });
}

VerticalReader::VerticalReader() = default;

VerticalReader::~VerticalReader() {
  if (api_) api_->End();
}

void VerticalReader::Load(int languageId) {
  if (api_ && languageId == loadedLanguage_) return;
  const std::string model = VerticalModelName(languageId);
  if (model.empty() || !VerticalModelInstalled(languageId)) {
    throw EngineError(EngineErrorKind::NotInstalled,
                      "no vertical OCR model for language id " + std::to_string(languageId));
  }
  if (!api_) api_ = std::make_unique<tesseract::TessBaseAPI>();
  loadedLanguage_ = -1;
  LoadModel(*api_, model);
  loadedLanguage_ = languageId;
}

OcrLayout VerticalReader::Read(int languageId, PIX* page, const WordRect& area) {
  Load(languageId);
  tesseract::TessBaseAPI& api = *api_;
  const ClearedOnExit clear{api};
  api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK_VERT_TEXT);
  imaging::PixPtr masked = MaskedTo(page, area);
  if (!masked) {
    throw EngineError(EngineErrorKind::RecognitionFailed, "the OCR engine could not read the page");
  }
  api.SetImage(masked.get());
  if (api.Recognize(nullptr) != 0) {
    throw EngineError(EngineErrorKind::RecognitionFailed, "the OCR engine could not read the page");
  }
  OcrLayout layout;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return layout;
  int line = -1;
  bool lineHasWord = false;
  do {
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) lineHasWord = false;
    TessText text(it->GetUTF8Text(tesseract::RIL_WORD));
    if (!text || IsBlankText(text.get())) continue;
    OcrWord word;
    if (!it->BoundingBox(tesseract::RIL_WORD, &word.rect.left, &word.rect.top, &word.rect.right,
                         &word.rect.bottom)) {
      continue;
    }
    if (!lineHasWord) {
      ++line;
      lineHasWord = true;
    } else {
      // The vertical models see the blanks between Korean words (and none
      // inside Chinese and Japanese text).
      word.blanksBefore = it->BlanksBeforeWord();
    }
    // The area is one block: every column is a line of it.
    word.lineId = 0;
    word.regionId = line;
    word.text = text.get();
    word.confidence = it->Confidence(tesseract::RIL_WORD);
    word.vertical = true;
    layout.words.push_back(std::move(word));
  } while (it->Next(tesseract::RIL_WORD));
  EndWordsAtTheNextWord(layout.words, WordsRun::DownColumns);
  layout.text = TextOf(layout.words);
  return layout;
}

namespace {

// The area of the page to read with the vertical model, with a margin;
// none when the page holds no vertical text to read.
std::optional<WordRect> VerticalArea(const OcrLayout& horizontal, PIX* page) {
  // A page that is a single column is read as one, whatever blocks layout
  // analysis saw in it (fragments of characters, at low resolutions).
  imaging::PixPtr binary(pixGetDepth(page) == 1 ? pixClone(page) : pixConvertTo1(page, 128));
  std::optional<WordRect> column = binary ? SingleColumn(binary.get()) : std::nullopt;
  // Layout analysis also reads a page of a few columns row by row across
  // them and finds no vertical block (three columns of Traditional Chinese:
  // every line of its reading took one character from each column). When
  // the page's ink stands in columns, the page is read as one block of
  // columns, and that reading is kept on the same terms as a block's.
  if (!column && horizontal.verticalBlocks.empty() && binary) column = InkInColumns(binary.get());
  if (horizontal.verticalBlocks.empty() && !column) return std::nullopt;
  WordRect area = column ? *column : horizontal.verticalBlocks.front();
  for (const WordRect& block : horizontal.verticalBlocks) {
    if (column) break;
    area.left = std::min(area.left, block.left);
    area.top = std::min(area.top, block.top);
    area.right = std::max(area.right, block.right);
    area.bottom = std::max(area.bottom, block.bottom);
  }
  const int resolution = pixGetYRes(page) > 0 ? pixGetYRes(page) : kAssumedResolution;
  if (!column) ExtendAlongColumns(page, resolution, area);
  // Layout analysis draws a block's box tight around its ink; the engine
  // misreads characters that touch the edge of the area it is given.
  const int margin = resolution / kMarginPerInch;
  area.left = std::max(area.left - margin, 0);
  area.top = std::max(area.top - margin, 0);
  area.right = std::min<int>(area.right + margin, pixGetWidth(page));
  area.bottom = std::min<int>(area.bottom + margin, pixGetHeight(page));
  if (area.right <= area.left || area.bottom <= area.top) return std::nullopt;
  if (!column && !ColumnsRunDown(page, area)) return std::nullopt;
  return area;
}

// The box around the words [begin, end).
WordRect SpanOf(const std::vector<OcrWord>& words, std::size_t begin, std::size_t end) {
  WordRect span = words[begin].rect;
  for (std::size_t i = begin + 1; i < end; ++i) {
    span.left = std::min(span.left, words[i].rect.left);
    span.top = std::min(span.top, words[i].rect.top);
    span.right = std::max(span.right, words[i].rect.right);
    span.bottom = std::max(span.bottom, words[i].rect.bottom);
  }
  return span;
}

// The horizontal lines of a heading or caption band in the order they
// stand on the row. The recogniser can read the label of a caption set
// smaller than its text ("圖一：" before "檔案館的掃描工作") as a block of its
// own, after the text, since it stands lower: a line that lies wholly to
// the left of the line before it and overlaps it by at least half the
// height of the lower one is the row's start. Its words come first and
// take the other line's line and block numbers; the band's lines are
// numbered anew afterwards.
void PutRowsInOrder(std::vector<OcrWord>& words) {
  std::size_t begin = 0;
  while (begin < words.size()) {
    std::size_t end = begin + 1;
    while (end < words.size() && words[end].regionId == words[begin].regionId) ++end;
    if (end == words.size()) break;
    std::size_t after = end + 1;
    while (after < words.size() && words[after].regionId == words[end].regionId) ++after;
    const WordRect first = SpanOf(words, begin, end);
    const WordRect second = SpanOf(words, end, after);
    const int overlap = std::min(first.bottom, second.bottom) - std::max(first.top, second.top);
    const int lower = std::min(first.bottom - first.top, second.bottom - second.top);
    if (second.right > first.left || lower <= 0 || 2 * overlap < lower) {
      begin = end;
      continue;
    }
    const int region = words[begin].regionId, block = words[begin].lineId;
    std::rotate(words.begin() + static_cast<std::ptrdiff_t>(begin),
                words.begin() + static_cast<std::ptrdiff_t>(end),
                words.begin() + static_cast<std::ptrdiff_t>(after));
    words[begin].blanksBefore = 0;
    for (std::size_t i = begin; i < after; ++i) {
      words[i].regionId = region;
      words[i].lineId = block;
    }
    begin = after;
  }
}

// The page's words in reading order: the horizontal words above the area
// (read again band by band when the engine is given), the vertical reading
// of the area, the horizontal words below it.
OcrLayout Merged(OcrLayout horizontal, OcrLayout vertical, const WordRect& area, PIX* page,
                 tesseract::TessBaseAPI* horizontalApi) {
  std::vector<OcrWord> above, below;
  for (OcrWord& word : horizontal.words) {
    if (CentreInside(word.rect, area)) continue;
    ((word.rect.top + word.rect.bottom) / 2 < area.top ? above : below).push_back(std::move(word));
  }
  if (horizontalApi != nullptr) {
    ReadBandAgain(*horizontalApi, page, 0, area.top, above);
    ReadBandAgain(*horizontalApi, page, area.bottom, pixGetHeight(page), below);
  }
  PutRowsInOrder(above);
  PutRowsInOrder(below);
  OcrLayout merged;
  merged.verticalBlocks = std::move(horizontal.verticalBlocks);
  Renumbering numbers;
  for (OcrWord& word : above) numbers.Add(merged.words, std::move(word), 0);
  for (OcrWord& word : vertical.words) numbers.Add(merged.words, std::move(word), 1);
  for (OcrWord& word : below) numbers.Add(merged.words, std::move(word), 2);
  merged.text = TextOf(merged.words);
  return merged;
}

}  // namespace

namespace {

// The page's reading with the columns of the vertical area read by the
// vertical model, when they read more (WithVerticalText); `horizontal`
// unchanged otherwise.
OcrLayout WithVerticalArea(OcrLayout horizontal, VerticalReader& reader, int languageId,
                           PIX* page, tesseract::TessBaseAPI* horizontalApi) {
  const std::optional<WordRect> found = VerticalArea(horizontal, page);
  if (!found) return horizontal;
  const WordRect& area = *found;
  OcrLayout vertical = reader.Read(languageId, page, area);
  OcrLayout inside;
  for (const OcrWord& word : horizontal.words) {
    if (CentreInside(word.rect, area)) inside.words.push_back(word);
  }
  if (vertical.words.empty() || vertical.ConfidentChars(kCountedConfidence) <
                                    kMinVerticalShare * inside.ConfidentChars(kCountedConfidence)) {
    return horizontal;  // the horizontal reading holds up
  }
  return Merged(std::move(horizontal), std::move(vertical), area, page, horizontalApi);
}

// Whether the page shows any sign of columns: blocks that layout analysis
// found vertical, or ink standing in columns. A page of horizontal text
// shows none, and is not read with the vertical model at all.
bool MayHoldColumns(const OcrLayout& horizontal, PIX* page) {
  if (!horizontal.verticalBlocks.empty()) return true;
  imaging::PixPtr binary(pixGetDepth(page) == 1 ? pixClone(page) : pixConvertTo1(page, 128));
  return binary && (SingleColumn(binary.get()) || InkInColumns(binary.get()));
}

// The union of `blocks`.
WordRect UnionOf(const std::vector<WordRect>& blocks) {
  WordRect area = blocks.front();
  for (const WordRect& block : blocks) {
    area.left = std::min(area.left, block.left);
    area.top = std::min(area.top, block.top);
    area.right = std::max(area.right, block.right);
    area.bottom = std::max(area.bottom, block.bottom);
  }
  return area;
}

}  // namespace

OcrLayout VerticalReader::ReadColumns(int languageId, PIX* page, int resolution) {
  Load(languageId);
  tesseract::TessBaseAPI& api = *api_;
  const ClearedOnExit clear{api};
  api.SetPageSegMode(tesseract::PSM_AUTO);
  api.SetImage(page);
  api.SetSourceResolution(resolution);
  if (api.Recognize(nullptr) != 0) {
    throw EngineError(EngineErrorKind::RecognitionFailed, "the OCR engine could not read the page");
  }
  OcrLayout read = ReadLayout(api);
  // A column is a line that runs down the page: layout analysis need not
  // have called its block vertical (on a woodblock print it called none).
  std::vector<WordRect> lines;
  for (const OcrWord& word : read.words) {
    const auto index = static_cast<std::size_t>(word.regionId);
    if (lines.size() <= index) lines.resize(index + 1, word.rect);
    lines[index] = UnionOf({lines[index], word.rect});
  }
  OcrLayout columns;
  for (OcrWord& word : read.words) {
    const WordRect& line = lines[static_cast<std::size_t>(word.regionId)];
    if (line.bottom - line.top <= line.right - line.left) continue;
    const bool sameLine = !columns.words.empty() && columns.words.back().regionId == word.regionId;
    if (!sameLine) {
      columns.verticalBlocks.push_back(line);
    }
    word.vertical = true;
    word.sloped = false;
    word.slope = 0;
    word.baseline = 0;
    columns.words.push_back(std::move(word));
  }
  EndWordsAtTheNextWord(columns.words, WordsRun::DownColumns);
  columns.text = TextOf(columns.words);
  return columns;
}

OcrLayout WithVerticalText(OcrLayout horizontal, VerticalReader& reader, int languageId,
                           PIX* page, tesseract::TessBaseAPI* horizontalApi) {
  if (!VerticalModelInstalled(languageId)) return horizontal;
  if (!MayHoldColumns(horizontal, page)) return horizontal;
  const int resolution = horizontalApi != nullptr ? horizontalApi->GetSourceYResolution() : 0;
  OcrLayout reading = WithVerticalArea(std::move(horizontal), reader, languageId, page,
                                       horizontalApi);
  // Real vertical pages carry running heads, page numbers, notes, tiers of
  // columns and printed rules between them, on which the area above comes
  // out wrong or not at all; the engine's own layout analysis with the
  // vertical model finds their columns. A page whose reading so far is
  // unsure is read that way too, and the reading with clearly more
  // confidently read characters kept.
  if (reading.ConfidentChars(kCountedConfidence) >= kSureShare * reading.NumChars()) {
    return reading;
  }
  OcrLayout columns = reader.ReadColumns(languageId, page, resolution);
  if (columns.words.empty()) return reading;
  const WordRect area = UnionOf(columns.verticalBlocks);
  OcrLayout beside;
  beside.verticalBlocks = reading.verticalBlocks;
  for (const OcrWord& word : reading.words) {
    if (!word.vertical) beside.words.push_back(word);
  }
  OcrLayout merged = Merged(std::move(beside), std::move(columns), area, page, nullptr);
  if (merged.ConfidentChars(kCountedConfidence) <=
      kClearlyMore * reading.ConfidentChars(kCountedConfidence)) {
    return reading;
  }
  return merged;
}

}  // namespace pixdoc::ocrengine
