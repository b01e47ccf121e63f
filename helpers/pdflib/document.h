// One PDF being written: pages, images, fonts and the text state of the
// current page. Images are written when they are loaded, each page when it
// ends, fonts and the page tree when the document ends.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "helpers/pdflib/document_font.h"
#include "helpers/pdflib/image_import.h"
#include "helpers/pdflib/pdf_writer.h"
#include "helpers/pdflib/pdfa.h"

namespace pdflib {

struct DocumentSettings {
  std::vector<std::pair<std::string, std::string>> info;  // key, UTF-8 value
  bool deterministic = false;  // fixed document ID
  std::string date;            // PDF date text for CreationDate, or empty
  PdfALevel pdfa = PdfALevel::kNone;
  std::string iccProfile;  // path of the output intent's profile (PDF/A only)
};

// The page a document is making: everything a new page starts afresh with.
struct PageState {
  double width = 0, height = 0;
  std::string content;
  std::set<int> images, fonts;
  // Text state as asked for, and as last written into the content.
  int font = -1;
  double fontSize = 0;
  int rendering = 0;
  double scaling = 100;
  std::string fill;
  double textX = 0, textY = 0;
  bool inText = false;
  int writtenFont = -1;
  double writtenSize = 0;
  int writtenRendering = 0;
  double writtenScaling = 100;
  std::string writtenFill;
  double lineX = 0, lineY = 0;  // origin of the last Td
  // The text state written at each open save: a restore brings it back.
  struct WrittenState {
    int font;
    double size;
    int rendering;
    double scaling;
    std::string fill;
  };
  std::vector<WrittenState> saved;
  bool moved = true;  // a position was set since the last show
};

class Document {
 public:
  Document(const std::string& path, DocumentSettings settings);

  void BeginPage(double width, double height);
  // `rotation`: the page is shown turned clockwise by 0, 90, 180 or 270
  // degrees (its content stays as it was drawn).
  void EndPage(int rotation = 0);
  // The graphics state of the page saved and restored (nested; a state still
  // saved when the page ends is restored then), and the coordinate system
  // changed by a matrix until the restore.
  void SaveState();
  void RestoreState();
  void Concat(const std::array<double, 6>& matrix);
  // optlist: the layering options of image_layers.h, or null.
  int LoadImage(const std::string& type, const std::string& path, const char* optlist);
  void FitImage(int image, double x, double y, const char* optlist);
  void CloseImage(int image);
  int FindFont(const std::string& name, bool vertical = false);
  void SetFont(int font, double size);
  void SetTextRendering(int mode);
  // Horizontal scaling of the text shown next on this page, in percent
  // (100 = the font's own widths).
  void SetHorizontalScaling(double percent);
  // Width in points of the text in that font and size at the page's
  // current horizontal scaling (100 outside a page).
  double TextWidth(const std::string& utf8, int font, double size) const;
  void SetFillColour(const std::string& colour);  // "r g b rg" or "g g"
  void SetTextPosition(double x, double y);
  void Show(const std::string& utf8);
  // An outline entry (bookmark) at the top level, after those made before,
  // that opens the page being made, or, between pages, the next page. A
  // document with bookmarks opens with them shown, and its page labels
  // count the pages 1, 2, 3 ...
  void AddBookmark(const std::string& utf8);
  void End();      // completes the file
  void Discard();  // removes the unfinished file

  bool InPage() const { return inPage_; }
  uint64_t Written() const { return out_.Offset(); }

 private:
  struct Image {
    ImportedImage data;
    bool open = true;
    bool stencil = false;  // an image mask: painted in the fill colour
  };
  void RequirePage(const char* what) const;
  const DocumentFont& Font(int font) const;
  static void CheckFontSize(double size);
  void EndText();
  std::string IdHex() const;
  // The outline of the bookmarks: the catalog's entries for it (empty
  // without bookmarks).
  std::string WriteOutline();

  DocumentSettings settings_;
  IccProfile profile_;  // read before anything is written (PDF/A only)
  Writer out_;
  int pagesObject_;
  std::vector<int> pages_;
  std::vector<std::pair<std::string, size_t>> bookmarks_;  // title, page index
  std::vector<Image> images_;
  std::vector<std::unique_ptr<DocumentFont>> fonts_;
  std::map<std::string, int> fontByName_;
  std::map<std::string, int> fontByFile_;

  bool inPage_ = false;
  PageState page_;  // the current page
};

}  // namespace pdflib
