// The built-in sample page that the OCR environment check asks for: a small
// black-and-white page whose text holds "开发环境", rendered from an
// installed font when the helper is built (render_demo_page.cpp).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pixdoc::qhocr {

// The sample page, a Group 4 TIFF; defined by the source generated at build
// time.
[[nodiscard]] std::span<const std::uint8_t> DemoPageTiff();

// True when `imagePath` asks for the sample: its file name is "demo" and
// nothing exists at that path (a real file of that name is recognised as
// it is).
[[nodiscard]] bool IsDemoRequest(const std::string& imagePath);

// Writes the sample page to `path` as a whole file; raises pixdoc::Error
// "图像保存失败!" + path + "," + reason.
void WriteDemoPage(const std::string& path);

}  // namespace pixdoc::qhocr
