// The OCR runner: the layout document and the page text of one page image,
// obtained from the OCR helper executable, or recognised in this process
// when the helper is not installed.
#pragma once

#include <memory>
#include <string>

#include "platform/imaging/pix_ptr.h"
#include "src/ocr/layout/layout_document.h"

namespace pixdoc::ocr {

// One page to recognise.
struct OcrRequest {
  // The page: a bitmap the caller keeps (a page of a conversion) or, when
  // null, the first page of `imagePath`.
  PIX* bitmap = nullptr;
  std::string imagePath;
  // The helper's ninth argument ("1" or "0"); the protocol carries it and
  // our helper does not act on it.
  bool optionFlag = true;
  bool contentBox = false;  // ask for the box around the page's content
  // Names the page in each attempt's caption; for an image file the file's
  // name when empty.
  std::string caption;
  std::string helperPath;  // as ResolveHelperFile takes it
  int languageCode = 0;    // 1-6; anything else is the helper's default
  // The resolution the recogniser judges the bitmap's glyph sizes by; 0:
  // the bitmap's own. The helper gets it with its copy of the page; a page
  // recognised in this process takes it into the caller's bitmap.
  int resolution = 0;
  // Filled when the page is recognised, when given.
  LayoutDocument* document = nullptr;
};

struct OcrResult {
  bool recognised = false;  // a document and text were obtained
  std::string text;         // the page text (UTF-8), possibly empty
  // When not recognised: the status code of the helper's report (its first
  // two characters: "e3"; "e9" for a helper that ended without a report),
  // or empty when no report came (the helper could not start, or this
  // process could not read its answer) ...
  std::string status;
  // ... and what went wrong, without that code; empty when nothing said why.
  std::string reason;
};

// Recognises the request's page.
//
// The helper is `helperPath` (ResolveHelperFile). When it is not there the
// page is recognised in this process (RecognizePage: image mode "0",
// threshold 128, no size limit) and its exceptions pass to the caller.
// Otherwise, when no bitmap is given and a layout document lies beside the
// image, that document and the text file beside it are taken and nothing is
// run. Otherwise the helper runs with image mode "0" (the page's own pixels,
// which the recogniser binarises itself) and, when that yields no text,
// mode "2" (a copy thresholded at 128; of a black-and-white page, its
// colour copy); an "ok" with empty text on the last attempt is a success
// with empty text, and a failure keeps the last report an attempt gave.
// Each attempt is one helper call of nine arguments: for a bitmap (a page
// of a conversion) the call goes to the thread's kept helper
// (kept_helper.h), which keeps its model loaded from page to page; for an
// image file a helper is started for the call alone. Every file of the call
// is in OcrWorkFolder() (private to the process and thread) and is deleted
// before the call returns.
//
// What became of the attempts is the result, including an answer of the
// helper's that cannot be read (its reason then ends with why). Raised are
// the failures to prepare an attempt: "文件删除失败\r\n" + path when a file
// of the call cannot be deleted before it, "图像保存失败!" + path when the
// bitmap cannot be written for the helper.
[[nodiscard]] OcrResult RunOcr(const OcrRequest& request);

// A page handed to the thread's kept helper ahead (BeginOcr), whose result
// is taken later, while the thread does other work on the page meanwhile.
// One at a time per thread: a page begun is finished or dropped before the
// thread recognises another.
class OcrInProgress {
 public:
  struct Recognition;
  explicit OcrInProgress(std::unique_ptr<Recognition> recognition);
  OcrInProgress(const OcrInProgress&) = delete;
  OcrInProgress& operator=(const OcrInProgress&) = delete;
  // Drops the page when its result was not taken.
  ~OcrInProgress();

  // What RunOcr would have returned for the request (the first attempt's
  // answer, then the attempts that follow), with `document` filled when
  // given and the page is recognised. Once.
  [[nodiscard]] OcrResult Finish(LayoutDocument* document);

  // The page is not wanted: an answer that has come is dropped, a helper
  // still reading the page is stopped (the next page starts a new one), and
  // the files of the call are deleted.
  void Drop();

 private:
  std::unique_ptr<Recognition> recognition_;
};

// Begins RunOcr of a bitmap: the page is written for the kept helper and
// handed over, and the call returns without waiting for the answer (the
// request's document is not used: Finish takes it). Null when the helper is
// not installed (RunOcr then recognises in this process) or no bitmap is
// given. Raises what RunOcr raises when preparing the first attempt.
[[nodiscard]] std::unique_ptr<OcrInProgress> BeginOcr(const OcrRequest& request);

}  // namespace pixdoc::ocr
