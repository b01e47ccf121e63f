// Programs of the field that judge our outputs (qpdf, poppler, mupdf,
// jbig2dec, ImageMagick). A test that needs one and does not find it is
// skipped, visibly and with the program's name, never passed in silence.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace pixdoc::testing {

// Whether `name` is an executable file in a folder of PATH; looked up once
// per process and remembered.
[[nodiscard]] bool HaveTool(const std::string& name);
// The names of those of `names` that are not installed, joined by ", ".
[[nodiscard]] std::string MissingTools(std::initializer_list<const char*> names);

struct ToolResult {
  int status = -1;  // exit status; -1 when it was killed, 127 when it could not start
  std::string out;  // standard output, bytes
  std::string err;  // standard error
};
// Runs an argument vector (looked up in PATH, no shell) and waits for it.
ToolResult RunTool(const std::vector<std::string>& argv);

}  // namespace pixdoc::testing

// Skips the current test unless every named tool is installed:
//   PIXDOC_REQUIRE_TOOLS("qpdf", "pdfimages");
#define PIXDOC_REQUIRE_TOOLS(...)                                                        \
  do {                                                                                   \
    const std::string pixdoc_missing_ = ::pixdoc::testing::MissingTools({__VA_ARGS__});  \
    if (!pixdoc_missing_.empty()) GTEST_SKIP() << "not installed: " << pixdoc_missing_;  \
  } while (false)
