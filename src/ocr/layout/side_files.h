// The files that go with a page image: the layout document beside it and
// the plain-text file beside a document.
#pragma once

#include <string>
#include <string_view>

namespace pixdoc::ocr {

// folder + the image's file name without its last extension + ".xml";
// `folder` ends with "/" (or is empty for the current folder).
[[nodiscard]] std::string LayoutDocumentPath(std::string_view folder, std::string_view imagePath);

// The document beside a source image: the image's own folder.
[[nodiscard]] std::string SideDocumentPath(std::string_view imagePath);

// The companion text file of a document: same folder and base name, ".txt".
[[nodiscard]] std::string CompanionTextPath(std::string_view documentPath);

// The page text held in a companion text file, as UTF-8: the byte-order
// mark decides between UTF-8 and UTF-16LE, an unmarked file is UTF-8;
// malformed bytes become U+FFFD. Empty when no file is there. Raises
// "文件读取失败!" + path + "," + reason when a file is there but cannot be
// read or is larger than kMaxLayoutFileBytes.
[[nodiscard]] std::string ReadCompanionText(const std::string& path);

// Writes the page text as UTF-8 without a byte-order mark, so that the
// name never holds a partial file; raises "文件写入失败!" + path + "," + reason.
void WriteCompanionText(const std::string& path, std::string_view text);

}  // namespace pixdoc::ocr
