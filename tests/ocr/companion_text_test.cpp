/*
 * Tests that the side-file names follow the image path and that companion text round-trips through
 * writing and reading. Writing stores the given bytes unchanged. Reading accepts a leading mark or
 * UTF-16LE, replaces malformed bytes, and yields an empty string for an empty or absent file.
 */
#include "src/ocr/layout/side_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/util/error.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::ocr {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

TEST(SideFiles, NamesFollowTheImageFolderAndBaseName) {
  // Only the last extension is replaced, so a.b.tiff keeps a.b. A name without an extension just
  // gains .xml.
  EXPECT_EQ(SideDocumentPath("/scans/scan.tif"), "/scans/scan.xml");
  EXPECT_EQ(SideDocumentPath("/scans/a.b.tiff"), "/scans/a.b.xml");
  EXPECT_EQ(SideDocumentPath("/scans/noext"), "/scans/noext.xml");
  EXPECT_EQ(LayoutDocumentPath("/helper/", "/scans/page.png"), "/helper/page.xml");
  EXPECT_EQ(CompanionTextPath("/helper/page.xml"), "/helper/page.txt");
}

TEST(CompanionText, WrittenAsUtf8AndReadWithMarkDetection) {
  ScratchFolder scratch;
  // The leading blank, the CRLF and the CJK text check that nothing is trimmed or converted on the
  // round trip.
  const std::string text = " Hello world\r\n开发环境";
  const std::string path = scratch.File("page.txt");
  WriteCompanionText(path, text);
  EXPECT_EQ(ReadFile(path), text) << "UTF-8, no mark";
  EXPECT_EQ(ReadCompanionText(path), text);

  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"UTF-8 with mark", "\xEF\xBB\xBF中文", "中文"},
      {"UTF-16LE with mark", std::string("\xFF\xFE\x2D\x4E\x87\x65", 6), "中文"},
      {"malformed UTF-8", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    WriteFile(scratch / "case.txt", c.bytes);
    EXPECT_EQ(ReadCompanionText(scratch.File("case.txt")), c.text) << c.what;
  }
  EXPECT_EQ(ReadCompanionText(scratch.File("absent.txt")), "");
}

}  // namespace
}  // namespace pixdoc::ocr
