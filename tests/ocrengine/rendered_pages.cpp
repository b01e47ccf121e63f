/*
 * Builds ImageMagick "convert" command lines that render test text to black-and-white Group 4
 * pages, and reduces text to tokens for scoring what the recogniser reads. RenderPage joins its
 * lines into one label, while RenderVerticalPage stacks each column's code points into a label of
 * its own and appends the columns right to left, between an optional heading and caption.
 * TrueTokens and Recall share the UTF-8 splitter CodePoints and the punctuation set, so a page's
 * source text and the recogniser's output become comparable tokens, scored as the fraction found.
 */
#include "tests/ocrengine/rendered_pages.h"

#include <map>
#include <set>

#include "tests/support/outside_tools.h"

namespace pixdoc::testing {
namespace {

// Punctuation of the test texts, ASCII and CJK; the recogniser may read or
// drop it, which says nothing about the words.
const std::set<std::string>& Punctuation() {
  // A function-local static is built once, on the first call; the CJK marks are whole UTF-8
  // sequences, so they compare equal to the strings CodePoints yields.
  static const std::set<std::string> marks{".", ",", ";", ":", "!", "?", "'", "\"", "(", ")",
                                           "。", "，", "、", "；", "：", "！", "？"};
  return marks;
}

// Splits at UTF-8 sequences: each piece is one byte plus every following byte of the form
// 10xxxxxx, so "a中" gives "a" and the three bytes of "中"; a malformed byte still lands in exactly
// one piece.
std::vector<std::string> CodePoints(const std::string& text) {
  std::vector<std::string> points;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    points.push_back(text.substr(i, n));
    i += n;
  }
  return points;
}

}  // namespace

bool RenderPage(const std::string& path, const std::string& fontFile,
                const std::vector<std::string>& lines) {
  std::string text;
  // The newline goes only between lines, so the label has no leading or trailing blank line.
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  // 12 pt at 300 dpi gives print-sized text; the 120-pixel white border is the page margin, and
  // thresholding before "-type bilevel" leaves pure black and white, which Group 4 compression
  // needs.
  const ToolResult result =
      RunTool({"convert", "-units", "PixelsPerInch", "-density", "300", "-font", fontFile, "-pointsize", "12",
               "label:" + text, "-bordercolor", "white", "-border", "120", "-threshold", "50%",
               "-type", "bilevel", "-compress", "group4", path});
  // Only the exit status is checked; a status of 0 counts as success.
  return result.status == 0;
}

bool RenderVerticalPage(const std::string& path, const std::string& fontFile,
                        const std::vector<std::string>& columns, const std::string& heading,
                        const std::string& caption, int headingPoints) {
  // Settings placed before the labels apply to every label that follows.
  std::vector<std::string> args = {"convert", "-units", "PixelsPerInch", "-density", "300",
                                   "-font", fontFile, "-pointsize", "12", "-background", "white"};
  if (!heading.empty()) {
    // The heading gets its own size, and the size is set back to 12 so the columns and caption
    // stay at 12 pt.
    args.insert(args.end(), {"-pointsize", std::to_string(headingPoints), "label:" + heading,
                             "-pointsize", "12"});
  }
  // One label per column, its characters one per line; the columns are
  // appended side by side in reverse, so the first stands at the right.
  args.push_back("(");
  for (auto column = columns.rbegin(); column != columns.rend(); ++column) {
    std::string stacked;
    // One code point per line keeps a multi-byte character whole, so it is never split across
    // label lines.
    for (const std::string& point : CodePoints(*column)) {
      stacked += (stacked.empty() ? "" : "\n") + point;
    }
    // Each column is a separate image in parentheses; splicing 40x0 with west gravity adds 40
    // blank pixels at its left, which spaces the columns apart.
    args.insert(args.end(), {"(", "-gravity", "north", "label:" + stacked, "-gravity", "west",
                             "-splice", "40x0", ")"});
  }
  // "+append" joins the columns side by side, and the 0x60 splice at the top puts 60 pixels
  // between the heading and the columns.
  args.insert(args.end(), {"-gravity", "north", "+append", "-splice", "0x60", ")"});
  if (!caption.empty()) {
    args.insert(args.end(), {"(", "label:" + caption, "-gravity", "north", "-splice", "0x60", ")"});
  }
  // "-append" stacks the heading, the column block and the caption top to bottom, centred, before
  // the shared margin and bilevel steps.
  args.insert(args.end(), {"-gravity", "center", "-append", "-bordercolor", "white", "-border",
                           "120", "-threshold", "50%", "-type", "bilevel", "-compress", "group4",
                           path});
  return RunTool(args).status == 0;
}

// The appended blank makes the final word end at a blank, so it is flushed like the others.
std::vector<std::string> TrueTokens(const std::string& text, bool perCharacter) {
  std::vector<std::string> tokens;
  std::string word;
  for (const std::string& point : CodePoints(text + " ")) {
    const bool blank = point == " " || point == "\n" || point == "\r" || point == "\t";
    // Punctuation is dropped before the blank test, so it neither ends a word nor becomes a token:
    // "it's" yields "its", and "a,b" yields "ab".
    if (Punctuation().count(point) != 0) continue;
    if (perCharacter) {
      if (!blank) tokens.push_back(point);
    } else if (blank) {
      // A run of blanks adds no empty tokens, because only a non-empty word is pushed.
      if (!word.empty()) tokens.push_back(word);
      word.clear();
    } else {
      word += point;
    }
  }
  return tokens;
}

// Counts a multiset match. Truth {a,a,b} against found {a,b,c} gives a hit, then a miss because
// the one "a" is used up, then a hit, so the result is 2/3. Extra found tokens never lower the
// score, and an empty truth returns 1.0 without dividing.
double Recall(const std::vector<std::string>& truth, const std::vector<std::string>& found) {
  if (truth.empty()) return 1.0;
  std::map<std::string, int> available;
  for (const std::string& token : found) ++available[token];
  int hits = 0;
  for (const std::string& token : truth) {
    // operator[] inserts a zero count for a token never found, which reads as unavailable.
    if (available[token] > 0) {
      --available[token];
      ++hits;
    }
  }
  return static_cast<double>(hits) / static_cast<double>(truth.size());
}

}  // namespace pixdoc::testing
