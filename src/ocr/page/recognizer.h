// Recognition of one page image inside this process: the page is prepared
// (page_preparation.h), recognised by the OCR engine and its words written
// into an OCR layout document.
#pragma once

#include <string>

#include "src/ocr/layout/layout_document.h"
#include "src/ocr/page/page_preparation.h"

namespace pixdoc::ocr {

// The engine's language id for a row of the OCR language list (0 简体中文
// 2052, 1 繁体中文 1028, 2 英文 9, 3 朝鲜文 18, 4 日文 17, 5 俄文 25,
// 6 法文 12); 0 for any other row.
[[nodiscard]] int OcrLanguageId(int languageIndex);

// Recognises the page of `options`. On success `text` holds the page text
// (the layout document's assembly rule, UTF-8) and `document`, when given,
// is filled with Bl_bz, Area and the words in source pixels. A page with
// nothing recognisable is a success with an empty text and no words.
// Always returns true; every failure raises pixdoc::Error, and `document`
// is then left as it was:
//   "ocr识别插件没有安装!" (kind OcrNotInstalled) when the engine has no
//     model for the language, before anything else is done;
//   the messages and kinds of PreparePage;
//   the engine's own message (kind Other) when it cannot read or recognise
//     the page.
// A temporary image is deleted before the call returns, or, while it cannot
// be deleted, kept in the pending list for a later call's purge.
bool RecognizePage(const RecognizeOptions& options, std::string& text,
                   LayoutDocument* document);

}  // namespace pixdoc::ocr
