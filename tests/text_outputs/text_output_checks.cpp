/*
 * Reads OCR text outputs back for tests and checks where their words land in a PDF. ALTO and hOCR
 * files are parsed with pugixml into pages that carry words with pixel boxes, an image name and a
 * turn. The PDF's words come from pdftotext or mutool, run through RunTool and parsed from their
 * XML output. ShownBox turns a stored-image box upright and scales it to the PDF page, and
 * MisplacedWords matches each word to a PDF word containing its text and reports poor cover.
 * ValidateAlto runs xmllint against a schema in the source tree.
 */
#include "tests/text_outputs/text_output_checks.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace pixdoc::ocr {
namespace {

// PIXDOC_SOURCE_DIR comes from the build, so the schema and catalog are read from the source tree,
// not the working folder.
const std::string kSchemaFolder = std::string(PIXDOC_SOURCE_DIR) + "/tests/text_outputs/schema/";

double Attribute(pugi::xml_node node, const char* name) {
  // A missing or unparsable attribute reads as 0.
  return node.attribute(name).as_double();
}

// ALTO gives position and size; the box wants edges, so right = HPOS + WIDTH and bottom = VPOS +
// HEIGHT.
CheckedBox AltoBox(pugi::xml_node node) {
  const double left = Attribute(node, "HPOS");
  const double top = Attribute(node, "VPOS");
  return {left, top, left + Attribute(node, "WIDTH"), top + Attribute(node, "HEIGHT")};
}

// The value of an hOCR property in a title ("bbox 1 2 3 4; x_wconf 90").
std::string Property(const std::string& title, const std::string& name) {
  // A match counts only at the start of the title or after a space or ';', so "bbox" is not taken
  // from inside "x_bbox 1 2".
  std::size_t at = 0;
  while ((at = title.find(name + " ", at)) != std::string::npos) {
    if (at == 0 || title[at - 1] == ' ' || title[at - 1] == ';') break;
    at += name.size();
  }
  if (at == std::string::npos) return {};
  // The value starts after the name and its one separating space.
  std::size_t begin = at + name.size() + 1;
  if (begin < title.size() && title[begin] == '"') {
    std::size_t end = begin + 1;
    while (end < title.size() && title[end] != '"') end += title[end] == '\\' ? 2 : 1;
    // A quoted value is returned without its quotes; a backslash skips the next character but
    // stays in the result.
    return title.substr(begin + 1, end - begin - 1);
  }
  // For "bbox 1 2 3 4; x_wconf 90", bbox gives "1 2 3 4"; with no ';' after it, find gives npos
  // and the rest of the title is taken.
  return title.substr(begin, title.find(';', begin) - begin);
}

// Without a bbox property the extraction fails and the fields it did not reach keep CheckedBox's
// defaults.
CheckedBox HocrBox(const std::string& title) {
  std::istringstream in(Property(title, "bbox"));
  CheckedBox box;
  in >> box.left >> box.top >> box.right >> box.bottom;
  return box;
}

bool HasClass(pugi::xml_node node, const char* name) {
  // The class attribute is split on whitespace and compared token by token, so "ocr_line" does not
  // match "ocr_linedrawing".
  std::istringstream classes(node.attribute("class").value());
  std::string item;
  while (classes >> item) {
    if (item == name) return true;
  }
  return false;
}

// Walks depth-first in document order: ocr_page starts a page, ocr_line sets the latest page's
// turn (the last line with a textangle wins), and words join the latest page. Lines and words met
// before any page are ignored, and a word's children are not visited.
void CollectHocr(pugi::xml_node node, std::vector<HocrPageRead>& pages) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string title = child.attribute("title").value();
    if (HasClass(child, "ocr_page")) {
      HocrPageRead page;
      page.image = Property(title, "image");
      page.ppageno = std::atoi(Property(title, "ppageno").c_str());
      const CheckedBox box = HocrBox(title);
      // Width and height are taken from the bbox's right and bottom edges, so its left and top are
      // not subtracted.
      page.width = static_cast<int>(box.right);
      page.height = static_cast<int>(box.bottom);
      pages.push_back(page);
    } else if (HasClass(child, "ocr_line") && !pages.empty()) {
      const std::string angle = Property(title, "textangle");
      if (!angle.empty()) pages.back().turn = std::atoi(angle.c_str());
    } else if (HasClass(child, "ocrx_word") && !pages.empty()) {
      const std::string conf = Property(title, "x_wconf");
      pages.back().words.push_back(
          {child.text().get(), HocrBox(title), conf.empty() ? -1 : std::atoi(conf.c_str())});
      continue;
    }
    CollectHocr(child, pages);
  }
}

}  // namespace

pixdoc::testing::ToolResult ValidateAlto(const std::string& path) {
  // Going through env gives xmllint XML_CATALOG_FILES, so schema references resolve through the
  // local catalog, and --nonet forbids fetching them from the network.
  return pixdoc::testing::RunTool({"env", "XML_CATALOG_FILES=" + kSchemaFolder + "catalog.xml",
                                   "xmllint", "--nonet", "--noout", "--schema",
                                   kSchemaFolder + "alto-4-4.xsd", path});
}

AltoDocument ReadAlto(const std::string& path) {
  AltoDocument alto;
  pugi::xml_document xml;
  // A file that is missing or not well-formed XML gives a document with no pages.
  if (!xml.load_file(path.c_str())) return alto;
  const pugi::xml_node description = xml.child("alto").child("Description");
  const std::string documentImage =
      description.child("sourceImageInformation").child("fileName").text().get();
  for (pugi::xml_node page : xml.child("alto").child("Layout").children("Page")) {
    AltoPageRead read;
    read.image = documentImage;
    const std::string refs = page.attribute("PROCESSINGREFS").value();
    for (pugi::xml_node step : description.children("Processing")) {
      const std::string settings = step.child("processingStepSettings").text().get();
      // The document's image name holds unless a Processing step whose ID equals the whole
      // PROCESSINGREFS value has settings starting "fileName: "; substr(10) drops those ten
      // characters of prefix.
      if (refs == step.attribute("ID").value() && settings.starts_with("fileName: ")) {
        read.image = settings.substr(10);
      }
    }
    read.width = static_cast<int>(Attribute(page, "WIDTH"));
    read.height = static_cast<int>(Attribute(page, "HEIGHT"));
    // A fractional ROTATION is truncated toward zero.
    read.turn = static_cast<int>(Attribute(page, "ROTATION"));
    for (pugi::xml_node block : page.child("PrintSpace").children("TextBlock")) {
      for (pugi::xml_node line : block.children("TextLine")) {
        for (pugi::xml_node item : line.children()) {
          if (std::string(item.name()) == "String") {
            read.words.push_back({item.attribute("CONTENT").value(), AltoBox(item)});
          } else if (std::string(item.name()) == "SP") {
            // Spaces are counted for the whole document, not per page.
            ++alto.spaces;
          }
        }
      }
    }
    alto.pages.push_back(std::move(read));
  }
  return alto;
}

std::vector<HocrPageRead> ReadHocr(const std::string& path) {
  std::vector<HocrPageRead> pages;
  pugi::xml_document xml;
  if (!xml.load_file(path.c_str())) return pages;
  CollectHocr(xml, pages);
  return pages;
}

std::vector<PdfPageWords> PdfWords(const std::string& pdf, bool contentOrder) {
  std::vector<PdfPageWords> pages;
  std::vector<std::string> argv = {"pdftotext", "-bbox", "-enc", "UTF-8", pdf, "-"};
  // Inserted after the program name so it is read as an option; -raw keeps the words in
  // content-stream order.
  if (contentOrder) argv.insert(argv.begin() + 1, "-raw");
  const pixdoc::testing::ToolResult r = pixdoc::testing::RunTool(argv);
  // A failed run or output that does not parse gives no pages, which the caller sees as a
  // page-count mismatch.
  if (r.status != 0) return pages;
  pugi::xml_document xml;
  if (!xml.load_string(r.out.c_str())) return pages;
  for (pugi::xml_node page : xml.child("html").child("body").child("doc").children("page")) {
    // storedSize keeps its default here, while MutoolLines sets it false.
    PdfPageWords read{Attribute(page, "width"), Attribute(page, "height"), {}};
    for (pugi::xml_node word : page.children("word")) {
      read.words.push_back({word.text().get(),
                            {Attribute(word, "xMin"), Attribute(word, "yMin"),
                             Attribute(word, "xMax"), Attribute(word, "yMax")}});
    }
    pages.push_back(std::move(read));
  }
  return pages;
}

// Each mutool text line becomes one word: its text joins the c attribute of every char, and its
// box is the line's bbox.
std::vector<PdfPageWords> MutoolLines(const std::string& pdf) {
  std::vector<PdfPageWords> pages;
  const pixdoc::testing::ToolResult r =
      pixdoc::testing::RunTool({"mutool", "draw", "-q", "-F", "stext", "-o", "-", pdf});
  if (r.status != 0) return pages;
  pugi::xml_document xml;
  if (!xml.load_string(r.out.c_str())) return pages;
  for (pugi::xml_node page : xml.child("document").children("page")) {
    PdfPageWords read{Attribute(page, "width"), Attribute(page, "height"), {}, false};
    for (pugi::xml_node block : page.children("block")) {
      for (pugi::xml_node line : block.children("line")) {
        AltoWord word;
        std::istringstream box(line.attribute("bbox").value());
        box >> word.box.left >> word.box.top >> word.box.right >> word.box.bottom;
        for (pugi::xml_node font : line.children("font")) {
          for (pugi::xml_node c : font.children("char")) word.text += c.attribute("c").value();
        }
        read.words.push_back(word);
      }
    }
    pages.push_back(std::move(read));
  }
  return pages;
}

CheckedBox ShownBox(const CheckedBox& s, int width, int height, int turn, double shownWidth,
                    double shownHeight) {
  // The stored image turned clockwise, in pixels.
  CheckedBox u = s;
  double uprightWidth = width;
  double uprightHeight = height;
  switch (turn) {
    case 90:
      // Turned 90 degrees clockwise: x' = height - y, y' = x. Example: 100 x 50 stored, box (10,
      // 5, 30, 15) becomes (35, 10, 45, 30) in a 50 x 100 upright image.
      u = {height - s.bottom, s.left, height - s.top, s.right};
      uprightWidth = height;
      uprightHeight = width;
      break;
    case 180:
      u = {width - s.right, height - s.bottom, width - s.left, height - s.top};
      break;
    case 270:
      // Turned 270 degrees clockwise: x' = y, y' = width - x; any turn other than 90, 180 or 270
      // leaves the box unturned.
      u = {s.top, width - s.right, s.bottom, width - s.left};
      uprightWidth = height;
      uprightHeight = width;
      break;
    default:
      break;
  }
  // Scales from upright pixels to the shown page: 50 pixels shown 25 wide gives a factor of 0.5.
  const double sx = shownWidth / uprightWidth;
  const double sy = shownHeight / uprightHeight;
  return {u.left * sx, u.top * sy, u.right * sx, u.bottom * sy};
}

// The fraction of box's area inside other: box (0, 0, 10, 10) against (5, 0, 20, 20) gives 5 x 10
// / 100 = 0.5; an empty box or no overlap gives 0.
double CoveredShare(const CheckedBox& box, const CheckedBox& other) {
  const double area = (box.right - box.left) * (box.bottom - box.top);
  if (area <= 0) return 0;
  const double w = std::min(box.right, other.right) - std::max(box.left, other.left);
  const double h = std::min(box.bottom, other.bottom) - std::max(box.top, other.top);
  return w <= 0 || h <= 0 ? 0 : w * h / area;
}

std::vector<std::string> MisplacedWords(const std::vector<PageOfWords>& pages,
                                        const std::vector<PdfPageWords>& pdf, double share) {
  std::vector<std::string> misplaced;
  // A page-count mismatch is the only message, since pages could not be paired.
  if (pages.size() != pdf.size()) {
    misplaced.push_back("pages: " + std::to_string(pages.size()) + " against " +
                        std::to_string(pdf.size()) + " in the PDF");
    return misplaced;
  }
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const PageOfWords& page = pages[p];
    const std::vector<AltoWord>& found = pdf[p].words;
    for (const AltoWord& word : page.words) {
      // pdftotext gives the page's size as stored but the words' boxes on
      // the page as shown: across a page turned by 90 or 270 degrees runs
      // its stored height.
      const bool across = pdf[p].storedSize && (page.turn == 90 || page.turn == 270);
      // The turned page's shown width is the PDF's stored height when the size is the stored one
      // and the page turns by 90 or 270.
      const CheckedBox shown =
          ShownBox(word.box, page.width, page.height, page.turn,
                   across ? pdf[p].height : pdf[p].width, across ? pdf[p].width : pdf[p].height);
      // The PDF's word that holds this one and covers most of its box (a
      // short word is found inside many).
      double best = -1;
      // found.size() marks that no candidate contains the word yet.
      std::size_t at = found.size();
      for (std::size_t j = 0; j < found.size(); ++j) {
        // Substring matching lets "an" match "and" and "can", hence choosing by cover; an empty
        // word text matches every PDF word.
        if (found[j].text.find(word.text) == std::string::npos) continue;
        const double covered = CoveredShare(shown, found[j].box);
        // Strictly greater keeps the earliest of equal covers; best starting at -1 means even a
        // candidate covering 0 is chosen and then reported.
        if (covered > best) {
          best = covered;
          at = j;
        }
      }
      if (at == found.size()) {
        misplaced.push_back("page " + std::to_string(p + 1) + " \"" + word.text +
                            "\" is not in the PDF's text");
        continue;
      }
      // Example: with share 0.8, a word whose best candidate covers 0.5 of its shown box is
      // reported with that number.
      if (best < share) {
        misplaced.push_back("page " + std::to_string(p + 1) + " \"" + word.text + "\" covers " +
                            std::to_string(best) + " of its box in \"" + found[at].text + "\"");
      }
    }
  }
  return misplaced;
}

}  // namespace pixdoc::ocr
