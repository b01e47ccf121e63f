// The pages of one image made apart, each by whichever process had room, and
// put into the image's PDF afterwards in page order.
//
// A page is made exactly as in a conversion of the whole image, but on a
// scratch document of its own, while every library call that shapes the
// page is written down, and every image file the page loads is copied
// beside the list. Putting the page into the real document repeats those
// calls on it, with the copies in place of the work files: the library sees
// the calls it would have seen, in the same order, with files of the same
// bytes, so the PDF is byte for byte the one a conversion page after page
// writes. Handles (images, fonts) are renumbered as the real document gives
// them out.
//
// The prepared pages of one image live in a folder of their own; each page
// is a list file "page-<frame>" and its copies "page-<frame>-<n>.<extension>".
// Nothing there is believed for its name or size: the list states the page
// it holds (the frame, and the key the run gives: the source file, the
// settings, the helpers and the program that made it), the size and SHA-256
// of every copy, and ends with the SHA-256 of everything before that line.
// A page is taken only when all of it proves itself, read without following
// a link (the folder, the list and each copy), and its copies are loaded
// from the bytes that were proven (written into the conversion's own work
// files), never from the folder again. Anything else, a byte changed, a
// file grown, a link, a page under another page's name, a page of another
// source, is made again: a stale or damaged page costs time, never a wrong
// page.
//
// Besides its calls a page keeps what the conversion takes from it besides
// the PDF: the deskew angle for the log, and the words for the text files
// beside the PDF.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/imaging/frame_params.h"
#include "src/image/work_files.h"
#include "src/ocr/text_layer/text_outputs.h"
#include "src/pdf/pdflib_binding.h"

namespace pixdoc {

// Where the prepared pages of one image are kept, and what a page must have
// been made from to be taken.
struct PreparedPages {
  // Ends with "/". It and the folders above it whose names are numbers
  // (an image's and a volume image's folder) are opened without following
  // a link, and so is the folder above those (the pages root).
  std::string folder;
  std::string key;  // the source file, the settings, the helpers (PreparedPagesKey)
};

// The words of a page for the text files beside the PDF: the page as
// AddPage takes it, less its place in the PDF and its source's name.
struct PreparedWords {
  ocr::OutputPage page;     // width, height, turn and blocks
  bool recognised = false;  // read by the recogniser, not from a side document
};

// What a page made apart tells the conversion that puts it into the PDF.
struct PreparedFacts {
  imaging::FrameParams params;  // the frame as its page was made (the log reads the last)
  bool layered = false;         // placed in mixed raster layers
  int turn = 0;                 // the clockwise turn the page is shown with
  bool withoutText = false;     // two-layer: too large for the recogniser, left without text
  bool turnUnsure = false;      // two-layer: a proposed turn its words did not confirm
  std::optional<double> angle;  // deskew: the angle the page was turned by
  std::optional<PreparedWords> words;  // text files: the page's words
};

// One page made apart and proven: its facts, its calls and the bytes of the
// copies its calls load, by name.
struct PreparedPage {
  PreparedFacts facts;
  std::vector<std::vector<std::string>> calls;
  std::map<std::string, std::string> copies;
};

// Writes down the page-shaping library calls made while it lives (it puts
// its own slots in place of the bound ones, and the bound ones back when it
// ends). One at a time per process. Raises pixdoc::Error when the pages'
// folder cannot be opened without following a link.
class PageRecorder {
 public:
  PageRecorder(const PreparedPages& pages, int frame);
  ~PageRecorder();
  PageRecorder(const PageRecorder&) = delete;
  PageRecorder& operator=(const PageRecorder&) = delete;

  // Writes the page's list; raises pixdoc::Error when a copy or the list
  // could not be written (the page is then simply not prepared).
  void Save(const PreparedFacts& facts);

 private:
  PdfEntryPoints bound_;
};

// The prepared page `frame`, proven, or nothing when there is none that
// proves itself.
[[nodiscard]] std::optional<PreparedPage> ReadPreparedPage(const PreparedPages& pages, int frame);

// Makes the page's calls on `pdf`, each copy loaded from the proven bytes
// written into a work file of `files`. Raises "图像加载失败!" + the work file
// + the library's error when an image does not load (any other failed call
// fails the document when it ends, as on a page made in place).
void ReplayPreparedPage(PdfHandle pdf, const PreparedPage& page, WorkFiles& files);

// The list file of page `frame` in `pages`.
[[nodiscard]] std::string PreparedPageFile(const PreparedPages& pages, int frame);

}  // namespace pixdoc
