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
// is a list file "page-<frame>" (written whole or not at all) and its copies
// "page-<frame>-<n>.<extension>". A list is taken only when it was made
// from the same source, settings and helpers (the key the run gives) and
// every copy it names is there with the size it had; otherwise the page is
// made again, so a stale or damaged page costs time, never a wrong page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/imaging/frame_params.h"
#include "src/pdf/pdflib_binding.h"

namespace pixdoc {

// Where the prepared pages of one image are kept, and what a page must have
// been made from to be taken.
struct PreparedPages {
  std::string folder;  // ends with "/"
  std::string key;     // the source's size and time, the settings and the helpers
};

// One page made apart: its calls and what the image log needs of it.
struct PreparedPage {
  imaging::FrameParams params;  // the frame as its page was made (the log reads the last)
  bool layered = false;         // placed in mixed raster layers
  int turn = 0;                 // the clockwise turn the page is shown with
  bool withoutText = false;     // two-layer: too large for the recogniser, left without text
  bool turnUnsure = false;      // two-layer: a proposed turn its words did not confirm
  std::vector<std::vector<std::string>> calls;
};

// Writes down the page-shaping library calls made while it lives (it puts
// its own slots in place of the bound ones, and the bound ones back when it
// ends). One at a time per process.
class PageRecorder {
 public:
  PageRecorder(const PreparedPages& pages, int frame);
  ~PageRecorder();
  PageRecorder(const PageRecorder&) = delete;
  PageRecorder& operator=(const PageRecorder&) = delete;

  // Writes the page's list; raises pixdoc::Error when a copy or the list
  // could not be written (the page is then simply not prepared).
  void Save(const imaging::FrameParams& params, bool layered, int turn, bool withoutText,
            bool turnUnsure);

 private:
  PdfEntryPoints bound_;
};

// The prepared page `frame`, or nothing when there is none that may be taken.
[[nodiscard]] std::optional<PreparedPage> ReadPreparedPage(const PreparedPages& pages, int frame);

// Makes the page's calls on `pdf`. Raises "图像加载失败!" + the copy + the
// library's error when an image does not load (any other failed call fails
// the document when it ends, as on a page made in place).
void ReplayPreparedPage(PdfHandle pdf, const PreparedPages& pages, const PreparedPage& page);

// The list file of page `frame` in `pages`.
[[nodiscard]] std::string PreparedPageFile(const PreparedPages& pages, int frame);

}  // namespace pixdoc
