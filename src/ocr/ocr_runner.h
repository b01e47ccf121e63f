// The OCR runner: the layout document and the page text of one page image,
// obtained from the OCR helper executable, or recognised in this process
// when the helper is not installed.
#pragma once

#include <string>

#include "platform/imaging/pix_ptr.h"
#include "src/ocr/layout_document.h"

namespace pixdoc::ocr {

// Recognises `bitmap` (the caller keeps it) or, when it is null, the first
// page of `imagePath`. `text` (UTF-8) receives the page text on success and
// the failure report otherwise. Returns true when a document and text were
// obtained, possibly with an empty text; `document`, when given, is then
// filled.
//
// The helper is `helperPath` (ResolveHelperFile). When it is not there the
// page is recognised in this process (RecognizePage: image mode "0",
// threshold 128, no size limit) and its exceptions pass to the caller.
// Otherwise, when no bitmap is given and a layout document lies beside the
// image, that document and the text file beside it are taken and nothing is
// run. Otherwise the helper runs with image mode "0" (the page's own pixels,
// which the recogniser binarises itself) and, when that yields no text,
// mode "2" (a copy thresholded at 128; of a black-and-white page, its
// colour copy); an "ok" with empty text on the last
// attempt is a success with empty text. Each attempt is one helper call of nine
// arguments: for a bitmap (a page of a conversion) the call goes to the
// thread's kept helper (kept_helper.h), which keeps its model loaded from
// page to page; for an image file a helper is started for the call alone. Every file of the call is in OcrWorkFolder()
// (private to the process and thread) and is deleted before the call
// returns.
//
// Raises "文件删除失败\r\n" + path when a file of the call cannot be
// deleted before an attempt, "图像信息获取失败!" + path when the image's
// class cannot be read, and "图像保存失败!" + path when the bitmap cannot be
// written for the helper.
[[nodiscard]] bool RunOcr(PIX* bitmap, const std::string& imagePath, bool optionFlag,
                          bool contentBox, const std::string& caption,
                          const std::string& helperPath, int languageCode,
                          LayoutDocument* document, std::string& text);

}  // namespace pixdoc::ocr
