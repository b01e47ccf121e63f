/*
 * Reads the words of an OCR layout document's Area element into a page of blocks, lines and words,
 * then writes that page as ALTO XML, hOCR or plain text. ReadOutputPage collects the Area's
 * element children with ReadWords, settles each word's right edge with EndWords, starts a block
 * where LineId changes and a line where the region or the Vertical flag changes, and asks
 * BlankBetween whether a blank stands between neighbours. AltoPage and HocrPage turn every upright
 * box back onto the stored image with StoredRect; line and block boxes are unions of their words'
 * boxes. AltoHead and HocrHead leave the document open for the page fragments, and AltoTail and
 * HocrTail close it.
 */
#include "src/ocr/text_layer/text_outputs.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>

#include "src/ocr/layout/find_child.h"
#include "src/ocr/layout/layout_words.h"
#include "src/ocr/layout/word_joining.h"
#include "src/util/text_files.h"

namespace pixdoc::ocr {
namespace {

// Text fit for XML 1.0 character data and attribute values: well-formed
// UTF-8 (malformed bytes become U+FFFD), control characters that XML does
// not allow become U+FFFD too, and the markup characters are escaped.
std::string XmlText(std::string_view raw) {
  // Sanitized first, so the byte scan below sees only well-formed UTF-8; lead and continuation
  // bytes are all 0x80 or above and pass through the default branch unchanged.
  const std::string text = SanitizeUtf8(raw);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are no XML characters either.
    if (u == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      // The `i + 2 < size` test guarantees both following bytes exist; `i += 2` plus the loop's
      // increment skips all three bytes of the sequence.
      out += "\xEF\xBF\xBD";
      i += 2;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // Tab, newline and carriage return are legal XML, but written as character references so
      // that attribute-value normalization does not turn them into spaces.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        // The remaining C0 controls and 0x7F are replaced rather than escaped.
        if (u < 0x20 || u == 0x7F) {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string Number(int value) { return std::to_string(value); }

// A confidence of 0 to 100 as ALTO's WC, 0 to 1 with two decimals.
std::string WordConfidence(int confidence) {
  // Out-of-range confidences are clamped first: 7 gives "0.07", 85 gives "0.85", 100 gives "1.00",
  // and -5 gives "0.00".
  const int c = std::clamp(confidence, 0, 100);
  return std::to_string(c / 100) + (c % 100 < 10 ? ".0" : ".") + std::to_string(c % 100);
}

OutputRect Union(const OutputRect& a, const OutputRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

OutputRect LineBox(const OutputLine& line) {
  // Needs a non-empty line; ReadOutputPage creates a line only together with its first word, so
  // none of its lines or blocks is empty.
  OutputRect box = line.words.front().box;
  for (const OutputWord& word : line.words) box = Union(box, word.box);
  return box;
}

OutputRect BlockBox(const OutputBlock& block) {
  OutputRect box = LineBox(block.lines.front());
  for (const OutputLine& line : block.lines) box = Union(box, LineBox(line));
  return box;
}

// The gap between two words of a line, in the upright view: across a row,
// down a column; empty (no extent) when the words touch or overlap.
OutputRect GapBetween(const OutputRect& line, const OutputRect& before, const OutputRect& after,
                      bool vertical) {
  if (vertical) {
    // The gap runs from the earlier word's end to the later word's start. With before.right 120
    // and after.left 130 it is 10 wide; with after.left 110 the max keeps it at 0.
    return {line.left, before.bottom, line.right, std::max(before.bottom, after.top)};
  }
  return {before.right, line.top, std::max(before.right, after.left), line.bottom};
}

// HPOS, VPOS, WIDTH and HEIGHT of a stored-image box.
std::string AltoBox(const OutputRect& r) {
  // ALTO wants width and height, so they are derived from the edges; hOCR below takes the edges
  // directly.
  return " HPOS=\"" + Number(r.left) + "\" VPOS=\"" + Number(r.top) + "\" WIDTH=\"" +
         Number(r.right - r.left) + "\" HEIGHT=\"" + Number(r.bottom - r.top) + "\"";
}

std::string HocrBox(const OutputRect& r) {
  return "bbox " + Number(r.left) + " " + Number(r.top) + " " + Number(r.right) + " " +
         Number(r.bottom);
}

// A string inside an hOCR property: double-quoted, with '"' and '\'
// escaped by a backslash, then made fit for the attribute.
std::string HocrQuoted(std::string_view text) {
  // For example, a"b becomes "a\"b" here, and XmlText then writes the quotes as &quot;.
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return XmlText(quoted);
}

// The integer attribute `name` of `word`, when it has one.
std::optional<int> OptionalInteger(pugi::xml_node word, const char* name) {
  // An absent attribute gives nullopt, and a present one is read as an integer; the callers supply
  // their own defaults.
  if (!word.attribute(name)) return std::nullopt;
  return IntegerAttribute(word, name);
}

// The number of code points of UTF-8 text.
int CodePoints(std::string_view text) {
  int count = 0;
  // Counts every byte that is not a continuation byte (10xxxxxx): "中文" has 6 bytes and gives 2.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// One word as read: block from LineId, region from RegionId, and right only when the document
// gives Right.
struct ReadWord {
  int block = 0;
  int region = 0;
  bool vertical = false;
  OutputWord word;
  std::optional<int> right;
};

// The words of the document's area in page pixels, in its order; a word's
// right end is kept only where the document gives it.
std::vector<ReadWord> ReadWords(pugi::xml_node area) {
  // The Area's own Left and Top offsets, 0 when absent, are added to every word so that boxes are
  // in page pixels.
  const int areaLeft = area.attribute("Left") ? IntegerAttribute(area, "Left") : 0;
  const int areaTop = area.attribute("Top") ? IntegerAttribute(area, "Top") : 0;
  // The sums are formed in long long so that an int coordinate plus an offset cannot overflow,
  // then clamped back into the int range.
  const auto clampInt = [](long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
  };
  std::vector<ReadWord> words;
  for (pugi::xml_node child = area.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    ReadWord read;
    read.word.text = child.attribute("Text").value();
    read.block = OptionalInteger(child, "LineId").value_or(0);
    read.region = IntegerAttribute(child, "RegionId");
    read.vertical = OptionalInteger(child, "Vertical").value_or(0) != 0;
    const long long left = static_cast<long long>(IntegerAttribute(child, "Left")) + areaLeft;
    const long long top = static_cast<long long>(IntegerAttribute(child, "Top")) + areaTop;
    const long long bottom = static_cast<long long>(IntegerAttribute(child, "Bottom")) + areaTop;
    // The right edge starts equal to the left edge; EndWords sets it afterwards.
    read.word.box = {clampInt(left), clampInt(top), clampInt(left), clampInt(bottom)};
    if (const auto right = OptionalInteger(child, "Right")) {
      read.right = clampInt(static_cast<long long>(*right) + areaLeft);
    }
    // -1 marks a word without confidence; the writers then omit WC and x_wconf.
    read.word.confidence = std::clamp(OptionalInteger(child, "Conf").value_or(-1), -1, 100);
    // Words with empty text are dropped here, after their attributes have been read.
    if (read.word.text.empty()) continue;
    words.push_back(std::move(read));
  }
  return words;
}

// Where a word without a right end stops: at the next word of its line, or
// else a square per character of its height.
void EndWords(std::vector<ReadWord>& words) {
  for (size_t i = 0; i < words.size(); ++i) {
    ReadWord& w = words[i];
    // Uses the same block, region and vertical tests that ReadOutputPage uses to keep two words on
    // one line.
    const bool sameLineNext = i + 1 < words.size() && words[i + 1].block == w.block &&
                              words[i + 1].region == w.region &&
                              words[i + 1].vertical == w.vertical;
    OutputRect& box = w.word.box;
    if (w.right) {
      box.right = *w.right;
    } else if (sameLineNext && words[i + 1].word.box.left > box.left) {
      box.right = words[i + 1].word.box.left;
    } else {
      // The estimate uses a height of at least 1. Left 100, top 10, bottom 40 and text "abc" give
      // right 100 + 30 × 3 = 190, and the min keeps the result within int.
      const long long height = std::max(1, box.bottom - box.top);
      box.right = static_cast<int>(
          std::min<long long>(INT_MAX, box.left + height * CodePoints(w.word.text)));
    }
    // A given right edge left of the left edge, or a bottom above the top, collapses the box to
    // zero extent instead of a negative one.
    box.right = std::max(box.right, box.left);
    box.bottom = std::max(box.bottom, box.top);
  }
}

// The ID of the processing step that names image `number` (1-based) of a
// folder's PDF.
std::string AltoImageId(int number) { return "image_" + Number(number); }

}  // namespace

OutputPage ReadOutputPage(const LayoutDocument& document) {
  OutputPage page;
  // Without an Area the page has no blocks, and every writer then emits only its page frame.
  const pugi::xml_node area = FindChildByName(document.Root(), "Area");
  if (!area) return page;
  std::vector<ReadWord> words = ReadWords(area);
  EndWords(words);
  // Lines and blanks are decided before any word moves into the page.
  std::vector<bool> newBlocks(words.size()), newLines(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    const ReadWord& w = words[i];
    // The first word always starts a block, so page.blocks.back() below is always valid.
    newBlocks[i] = i == 0 || words[i - 1].block != w.block;
    // Inside one block, a change of region or of writing direction starts a new line.
    newLines[i] = newBlocks[i] || words[i - 1].region != w.region ||
                  words[i - 1].vertical != w.vertical;
    // A blank is decided only inside a line, so the first word of a line never has blankBefore and
    // the writers can safely read words[i - 1].
    words[i].word.blankBefore = !newLines[i] && BlankBetween(words[i - 1].word.text, w.word.text);
  }
  for (size_t i = 0; i < words.size(); ++i) {
    if (newBlocks[i]) page.blocks.emplace_back();
    if (newLines[i]) page.blocks.back().lines.push_back(OutputLine{words[i].vertical, {}});
    page.blocks.back().lines.back().words.push_back(std::move(words[i].word));
  }
  return page;
}

OutputRect StoredRect(const OutputRect& u, int width, int height, int turn) {
  // The turn is normalized into 0 to 359, so -90 acts as 270; any angle other than 90, 180 or 270
  // leaves the box unchanged.
  switch (((turn % 360) + 360) % 360) {
    case 90:
      // For example, u = {10, 20, 30, 40} with height 100 gives {20, 70, 40, 90}.
      return {u.top, height - u.right, u.bottom, height - u.left};
    case 180:
      return {width - u.right, height - u.bottom, width - u.left, height - u.top};
    case 270:
      return {width - u.bottom, u.left, width - u.top, u.right};
    default:
      return u;
  }
}

// The IDs image_1, image_2 and so on of the Processing elements are the ones AltoPage cites in
// PROCESSINGREFS. The returned head leaves Layout open for the pages.
std::string AltoHead(const TextSoftware& software) {
  std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<alto xmlns=\"http://www.loc.gov/standards/alto/ns-v4#\""
      " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
      " xsi:schemaLocation=\"http://www.loc.gov/standards/alto/ns-v4#"
      " http://www.loc.gov/standards/alto/v4/alto-4-4.xsd\" SCHEMAVERSION=\"4.4\">\n"
      "  <Description>\n"
      "    <MeasurementUnit>pixel</MeasurementUnit>\n";
  if (!software.firstSourceName.empty()) {
    head += "    <sourceImageInformation>\n      <fileName>" +
            XmlText(software.firstSourceName) + "</fileName>\n    </sourceImageInformation>\n";
  }
  head += "    <OCRProcessing ID=\"ocr_1\">\n      <ocrProcessingStep>\n";
  // Without an engine name, a generic step description and the software name pixdoc are written;
  // model and version are not used.
  if (software.engine.empty()) {
    head +=
        "        <processingStepDescription>words of the layout documents beside the source"
        " images</processingStepDescription>\n"
        "        <processingSoftware>\n          <softwareName>pixdoc</softwareName>\n"
        "        </processingSoftware>\n";
  } else {
    head += "        <processingStepSettings>model: " + XmlText(software.model) +
            "</processingStepSettings>\n"
            "        <processingSoftware>\n          <softwareName>" +
            XmlText(software.engine) + "</softwareName>\n          <softwareVersion>" +
            XmlText(software.version) +
            "</softwareVersion>\n          <applicationDescription>recognised by pixdoc with " +
            XmlText(software.engine) + " " + XmlText(software.version) + ", model " +
            XmlText(software.model) + "</applicationDescription>\n        </processingSoftware>\n";
  }
  head += "      </ocrProcessingStep>\n    </OCRProcessing>\n";
  for (size_t i = 0; i < software.volumeSourceNames.size(); ++i) {
    head += "    <Processing ID=\"" + AltoImageId(static_cast<int>(i) + 1) +
            "\">\n      <processingStepDescription>page image</processingStepDescription>\n"
            "      <processingStepSettings>fileName: " +
            XmlText(software.volumeSourceNames[i]) +
            "</processingStepSettings>\n    </Processing>\n";
  }
  head += "  </Description>\n  <Layout>\n";
  return head;
}

std::string AltoPage(const OutputPage& page) {
  // pageNumber counts from 0 while IDs count from 1; block, line and word IDs nest under it, as in
  // p1_b2_l3_w4.
  const std::string pageId = "p" + Number(page.pageNumber + 1);
  const int turn = ((page.turn % 360) + 360) % 360;
  const auto stored = [&](const OutputRect& r) {
    return StoredRect(r, page.width, page.height, turn);
  };
  std::string out = "    <Page ID=\"" + pageId + "\" PHYSICAL_IMG_NR=\"" +
                    Number(page.pageNumber + 1) + "\" WIDTH=\"" + Number(page.width) +
                    "\" HEIGHT=\"" + Number(page.height) + "\"";
  // The text stands on the stored image turned counter-clockwise by the
  // turn that shows the page upright.
  if (turn != 0) out += " ROTATION=\"" + Number(turn) + "\"";
  // A page of a folder's PDF names its own image.
  if (page.sourceNumber > 0) out += " PROCESSINGREFS=\"" + AltoImageId(page.sourceNumber) + "\"";
  out += ">\n      <PrintSpace HPOS=\"0\" VPOS=\"0\" WIDTH=\"" + Number(page.width) +
         "\" HEIGHT=\"" + Number(page.height) + "\">\n";
  int blockNumber = 0;
  for (const OutputBlock& block : page.blocks) {
    const std::string blockId = pageId + "_b" + Number(++blockNumber);
    out += "        <TextBlock ID=\"" + blockId + "\"" + AltoBox(stored(BlockBox(block))) + ">\n";
    int lineNumber = 0;
    for (const OutputLine& line : block.lines) {
      const std::string lineId = blockId + "_l" + Number(++lineNumber);
      const OutputRect lineBox = LineBox(line);
      out += "          <TextLine ID=\"" + lineId + "\"" + AltoBox(stored(lineBox));
      if (line.vertical) out += " BASEDIRECTION=\"ttb\"";
      out += ">\n";
      int wordNumber = 0;
      for (size_t i = 0; i < line.words.size(); ++i) {
        const OutputWord& word = line.words[i];
        // An SP element is written for each blank, covering the gap between the two words in the
        // stored image.
        if (word.blankBefore) {
          out += "            <SP" +
                 AltoBox(stored(GapBetween(lineBox, line.words[i - 1].box, word.box,
                                           line.vertical))) +
                 "/>\n";
        }
        out += "            <String ID=\"" + lineId + "_w" + Number(++wordNumber) +
               "\" CONTENT=\"" + XmlText(word.text) + "\"" + AltoBox(stored(word.box));
        // A word read without Conf gets no WC attribute.
        if (word.confidence >= 0) out += " WC=\"" + WordConfidence(word.confidence) + "\"";
        out += "/>\n";
      }
      out += "          </TextLine>\n";
    }
    out += "        </TextBlock>\n";
  }
  out += "      </PrintSpace>\n    </Page>\n";
  return out;
}

std::string AltoTail() { return "  </Layout>\n</alto>\n"; }

std::string HocrHead(const TextSoftware& software) {
  // The engine and version are named only when an engine is given.
  const std::string system =
      software.engine.empty() ? std::string("pixdoc")
                              : "pixdoc " + software.engine + " " + software.version;
  std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"\n"
      "    \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
      " <head>\n"
      "  <title>" +
      XmlText(software.firstSourceName) +
      "</title>\n"
      "  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/>\n"
      "  <meta name=\"ocr-system\" content=\"" +
      XmlText(system) + "\"/>\n";
  if (!software.model.empty()) {
    head += "  <meta name=\"ocr-langs\" content=\"" + XmlText(software.model) + "\"/>\n";
  }
  head +=
      "  <meta name=\"ocr-capabilities\" content=\"ocr_page ocr_carea ocr_line ocrx_word"
      " ocrp_wconf\"/>\n"
      " </head>\n"
      " <body>\n";
  return head;
}

std::string HocrPage(const OutputPage& page) {
  const std::string n = Number(page.pageNumber + 1);
  const int turn = ((page.turn % 360) + 360) % 360;
  const auto stored = [&](const OutputRect& r) {
    return StoredRect(r, page.width, page.height, turn);
  };
  // The id counts pages from 1 while ppageno keeps the 0-based pageNumber; the page bbox covers
  // the full width and height.
  std::string out = "  <div class=\"ocr_page\" id=\"page_" + n + "\" title=\"image " +
                    HocrQuoted(page.sourceName) + "; " +
                    HocrBox({0, 0, page.width, page.height}) + "; ppageno " +
                    Number(page.pageNumber) + "\">\n";
  // The lines' text stands turned counter-clockwise on the stored image.
  const std::string angle = turn != 0 ? "; textangle " + Number(turn) : std::string();
  int blockNumber = 0;
  // The line and word counters run across the whole page rather than per block, so every id on a
  // page is distinct.
  int lineNumber = 0;
  int wordNumber = 0;
  for (const OutputBlock& block : page.blocks) {
    out += "   <div class=\"ocr_carea\" id=\"block_" + n + "_" + Number(++blockNumber) +
           "\" title=\"" + HocrBox(stored(BlockBox(block))) + "\">\n";
    for (const OutputLine& line : block.lines) {
      out += "    <span class=\"ocr_line\" id=\"line_" + n + "_" + Number(++lineNumber) +
             "\" title=\"" + HocrBox(stored(LineBox(line))) + angle + "\"";
      if (line.vertical) out += " style=\"writing-mode: vertical-rl\"";
      out += ">";
      for (size_t i = 0; i < line.words.size(); ++i) {
        const OutputWord& word = line.words[i];
        // A blank becomes a literal space between the word spans, so the line's text content keeps
        // its word breaks.
        if (word.blankBefore) out += " ";
        out += "<span class=\"ocrx_word\" id=\"word_" + n + "_" + Number(++wordNumber) +
               "\" title=\"" + HocrBox(stored(word.box));
        if (word.confidence >= 0) out += "; x_wconf " + Number(word.confidence);
        out += "\">" + XmlText(word.text) + "</span>";
      }
      out += "</span>\n";
    }
    out += "   </div>\n";
  }
  out += "  </div>\n";
  return out;
}

std::string HocrTail() { return " </body>\n</html>\n"; }

std::string PlainTextPage(const OutputPage& page) {
  // Every page after the first begins with a form feed, which separates pages when they are
  // concatenated.
  std::string out = page.pageNumber > 0 ? "\f" : "";
  for (const OutputBlock& block : page.blocks) {
    for (const OutputLine& line : block.lines) {
      for (const OutputWord& word : line.words) {
        if (word.blankBefore) out += ' ';
        // Plain text is only sanitized to valid UTF-8 and needs no escaping.
        out += SanitizeUtf8(word.text);
      }
      out += '\n';
    }
  }
  return out;
}

std::string TextOutputPath(std::string_view pdfPath, TextOutputKind kind) {
  std::string base(pdfPath);
  // A final ".pdf" is stripped in any letter case: "Scan.PDF" gives "Scan.hocr", while "scan.tiff"
  // gives "scan.tiff.txt".
  if (base.size() >= 4) {
    std::string ext = base.substr(base.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".pdf") base.resize(base.size() - 4);
  }
  switch (kind) {
    case kAltoOutput:
      return base + ".alto.xml";
    case kHocrOutput:
      return base + ".hocr";
    case kPlainTextOutput:
      return base + ".txt";
  }
  // This is reached only for a kind outside the three handled above, and returns the bare base
  // path.
  return base;
}

// `kinds` is a bit mask of TextOutputKind values. The list always comes back in the order ALTO,
// hOCR, plain text; for example, kAltoOutput | kPlainTextOutput gives {kAltoOutput,
// kPlainTextOutput}.
std::vector<TextOutputKind> TextOutputKinds(int kinds) {
  std::vector<TextOutputKind> list;
  for (const TextOutputKind kind : {kAltoOutput, kHocrOutput, kPlainTextOutput}) {
    if ((kinds & kind) != 0) list.push_back(kind);
  }
  return list;
}

}  // namespace pixdoc::ocr
