/*
 * Tests LayoutDocument, the XML holder for a page's layout. Reset gives a declaration and an empty
 * Data root, Save writes UTF-8 with a declaration and no mark, and Load also accepts UTF-16 and
 * Latin-1 files. Damaged, missing, unreadable and oversized files, excess nesting and references
 * to NUL raise an Error with a fixed message prefix, and they leave the previous contents
 * untouched. Saved files are also cross-checked with xmllint.
 */
#include "src/ocr/layout/layout_document.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/ocr/layout/find_child.h"
#include "src/ocr/layout/layout_words.h"
#include "src/ocr/layout/layout_writer.h"
#include "src/util/error.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::ocr {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

const PageRecognition kPage = {
    .scale = 1,
    .box = {0, 0, 1000, 700},
    .imageWidth = 1000,
    .imageHeight = 700,
    .textReported = true,
    .words = {{.lineId = 0, .regionId = 0, .text = "A&B", .rect = {10, 20, 50, 40}},
              {.lineId = 0, .regionId = 0, .text = "<\"x'>", .rect = {60, 20, 90, 40}},
              {.lineId = 1, .regionId = 1, .text = "开发环境", .rect = {10, 60, 200, 90}}}};

// Runs the action and returns the message of the Error it throws, or a marker when nothing is
// thrown; any other exception type propagates and fails the test.
std::string ErrorOf(auto&& action) {
  try {
    action();
  } catch (const Error& error) {
    return error.Message();
  }
  return "(no error)";
}

TEST(LayoutDocument, ResetGivesTheDeclarationAndAnEmptyData) {
  LayoutDocument document;
  // A default document holds nothing, not even the declaration, until Reset is called.
  EXPECT_TRUE(document.IsEmpty());
  EXPECT_EQ(document.XmlText(), "");
  document.Reset();
  EXPECT_FALSE(document.IsEmpty());
  EXPECT_STREQ(document.Root().name(), "Data");
  EXPECT_FALSE(document.Root().first_child());
  EXPECT_EQ(document.XmlText().rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
}

TEST(LayoutDocument, WriteSaveLoadGivesTheSameDocumentAndText) {
  ScratchFolder scratch;
  const std::string path = scratch.File("page.xml");
  LayoutDocument written;
  const std::string text = WriteLayout(written, kPage);
  ASSERT_EQ(text, " A&B <\"x'>\r\n开发环境");
  written.Save(path);

  const std::string bytes = ReadFile(path);
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << "no BOM, declared";
  EXPECT_NE(bytes.find("开发环境"), std::string::npos) << "CJK as UTF-8 bytes";

  LayoutDocument loaded;
  loaded.Load(path);
  EXPECT_EQ(loaded.XmlText(), written.XmlText());
  // The Area's Text attribute holds the whole page text, so the CRLF must be escaped when saved;
  // otherwise an XML parser would normalise it to blanks.
  EXPECT_EQ(loaded.Root().child("Area").attribute("Text").value(), text)
      << "the line break inside the attribute survives";
  const PageLayout layout = ReadLayout(loaded);
  ASSERT_EQ(layout.words.size(), 3u);
  EXPECT_EQ(layout.words[1].text, "<\"x'>");
}

TEST(LayoutDocument, SavedFileReadsTheSameInAnIndependentParser) {
  PIXDOC_REQUIRE_TOOLS("xmllint");
  ScratchFolder scratch;
  const std::string path = scratch.File("page.xml");
  LayoutDocument document;
  const std::string text = WriteLayout(document, kPage);
  document.Save(path);
  // xmllint ends what it prints with a line feed.
  const auto read = [&](const std::string& xpath) {
    // The XPath string() function turns each query into text, so element, attribute and count
    // results all compare as plain strings.
    return testing::RunTool({"xmllint", "--xpath", "string(" + xpath + ")", path}).out;
  };
  EXPECT_EQ(read("/Data/Area/@Text"), text + "\n");
  EXPECT_EQ(read("/Data/Bl_bz"), "1\n");
  EXPECT_EQ(read("/Data/Area/Word[3]/@Text"), "开发环境\n");
  EXPECT_EQ(read("count(/Data/Area/Word)"), "3\n");
}

TEST(LayoutDocument, ReadsUtf16AndLatin1FilesAndDeclaresUtf8Afterwards) {
  ScratchFolder scratch;
  // "<Data><Bl_bz>1</Bl_bz><Area Left="0" Top="0"><Word ... Text="中"/></Area></Data>" in
  // UTF-16LE with its mark, as a Windows tool may write it.
  const std::u16string xml16 =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Data><Area Left=\"0\" Top=\"0\">"
      u"<Word RegionId=\"0\" Left=\"1\" Top=\"2\" Bottom=\"3\" Text=\"中\"/></Area></Data>";
  // Builds little-endian UTF-16 by hand: the FF FE mark, then each code unit as its low byte
  // followed by its high byte.
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : xml16) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  WriteFile(scratch / "utf16.xml", bytes);
  LayoutDocument document;
  document.Load(scratch.File("utf16.xml"));
  EXPECT_EQ(ReadLayout(document).words.at(0).text, "中");
  // Once loaded, the document is held as UTF-8 and declares that, whatever encoding the file
  // declared.
  EXPECT_NE(document.XmlText().find("encoding=\"utf-8\""), std::string::npos);

  WriteFile(scratch / "latin1.xml",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Data><Area Left=\"0\" Top=\"0\">"
            "<Word RegionId=\"0\" Left=\"1\" Top=\"2\" Bottom=\"3\" Text=\"caf\xE9\"/></Area></Data>");
  document.Load(scratch.File("latin1.xml"));
  EXPECT_EQ(ReadLayout(document).words.at(0).text, "café");
}

TEST(LayoutDocument, DamagedFilesGiveTheLoadErrorAndKeepTheDocument) {
  ScratchFolder scratch;
  LayoutDocument good;
  (void)WriteLayout(good, kPage);
  const std::string whole = good.XmlText();

  std::vector<std::pair<std::string, std::string>> damaged = {
      {"empty", ""},
      {"blanks only", " \r\n"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
      {"two roots", "<Data/><Data/>"},
      {"undeclared encoding",
       "<?xml version=\"1.0\" encoding=\"gb2312\"?><Data><Area Text=\"\xD6\xD0\"/></Data>"},
  };
  // Cut at every seventh byte: every prefix that ends before the root's end
  // tag is damaged.
  const size_t rootEnd = whole.rfind("</Data>") + 7;
  for (size_t cut = 1; cut < rootEnd; cut += 7) {
    damaged.emplace_back("truncated at " + std::to_string(cut), whole.substr(0, cut));
  }

  LayoutDocument document;
  // Reset gives a known non-empty state, so a failed load that changed the document even partly
  // would be caught.
  document.Reset();
  const std::string before = document.XmlText();
  for (const auto& [what, bytes] : damaged) {
    const std::string path = scratch.File("damaged.xml");
    WriteFile(path, bytes);
    const std::string message = ErrorOf([&] { document.Load(path); });
    // Each case must fail with the load-failure prefix, the path and a separator; the detail that
    // follows is not checked here.
    EXPECT_EQ(message.rfind("OCR文档加载失败!" + path + ",", 0), 0u) << what << ": " << message;
    EXPECT_EQ(document.XmlText(), before) << what;
  }
}

TEST(LayoutDocument, FilesThatCannotBeReadGiveTheFileErrors) {
  ScratchFolder scratch;
  LayoutDocument document;
  const std::string missing = scratch.File("missing.xml");
  EXPECT_EQ(ErrorOf([&] { document.Load(missing); }), "文件不存在!" + missing);
  const std::string folder = scratch.Path() + "folder.xml";
  std::filesystem::create_directory(folder);
  // A folder exists, so it passes the existence check and fails at reading, giving the
  // read-failure prefix instead.
  EXPECT_EQ(ErrorOf([&] { document.Load(folder); }).rfind("文件读取失败!" + folder, 0), 0u);
  const std::string target = scratch.File("nowhere/page.xml");
  document.Reset();
  EXPECT_EQ(ErrorOf([&] { document.Save(target); }).rfind("文件写入失败!" + target + ",", 0), 0u);
}

TEST(LayoutDocument, AFileClaimingMuchIsRefusedBeforeItIsRead) {
  ScratchFolder scratch;
  // A sparse file of 64 GiB: starts like a document, occupies no disk.
  const std::string huge = scratch.File("huge.xml");
  WriteFile(huge, "<Data><Area Text=\"");
  // truncate extends the file to 64 GiB without writing data, so the file has to be refused from
  // its size alone.
  ASSERT_EQ(::truncate(huge.c_str(), 64LL << 30), 0);
  LayoutDocument document;
  EXPECT_EQ(ErrorOf([&] { document.Load(huge); }).rfind("OCR文档加载失败!" + huge + ",", 0), 0u);

  // Just above the limit with real content.
  const std::string big = scratch.File("big.xml");
  // kMaxLayoutFileBytes blanks plus the 13 bytes of the two tags put the file 13 bytes over the
  // limit.
  WriteFile(big, "<Data>" + std::string(kMaxLayoutFileBytes, ' ') + "</Data>");
  EXPECT_EQ(ErrorOf([&] { document.Load(big); }).rfind("OCR文档加载失败!" + big + ",", 0), 0u);
}

// Nesting within what the format needs is read, with Area found below an
// element of its own; deeper documents are refused as they load, a million
// levels as quickly and without recursion.
TEST(LayoutDocument, NestingAndEntitiesStayWithinTheFile) {
  ScratchFolder scratch;
  auto nestedDocument = [](int levels) {
    // Data, then `levels` wrappers, then Area: levels + 2 elements deep.
    std::string nested = "<Data>";
    for (int i = 0; i < levels; ++i) nested += "<a>";
    nested += "<Area Left='0' Top='0'/>";
    for (int i = 0; i < levels; ++i) nested += "</a>";
    return nested + "</Data>";
  };
  LayoutDocument document;
  // kMaxLayoutDepth - 2 wrappers, plus Data and Area, reach exactly kMaxLayoutDepth levels, the
  // deepest accepted.
  WriteFile(scratch / "nested.xml", nestedDocument(kMaxLayoutDepth - 2));
  document.Load(scratch.File("nested.xml"));
  EXPECT_TRUE(ReadLayout(document).hasArea);

  const std::string before = document.XmlText();
  // One level over the limit and a million levels must both fail with the nesting message and keep
  // the earlier document.
  for (const int levels : {kMaxLayoutDepth - 1, 1'000'000}) {
    const std::string nested = nestedDocument(levels);
    // Keeping the file under the size limit makes sure the nesting check, not the size check, is
    // what refuses it.
    ASSERT_LE(nested.size(), kMaxLayoutFileBytes);
    const std::string path = scratch.File("deep.xml");
    WriteFile(path, nested);
    EXPECT_EQ(ErrorOf([&] { document.Load(path); }),
              "OCR文档加载失败!" + path + ",elements nested deeper than " +
                  std::to_string(kMaxLayoutDepth) + " levels")
        << levels;
    EXPECT_EQ(document.XmlText(), before) << levels;
  }

  // Entities that would expand to gigabytes are never expanded.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE Data [<!ENTITY l0 \"lol\">";
  // Each entity l1 to l9 refers ten times to the one before, so l9 would expand to 10^9 copies of
  // lol.
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><Data><Bl_bz>1</Bl_bz><Area Left='0' Top='0' Text='&l9;'/></Data>";
  WriteFile(scratch / "laughs.xml", laughs);
  document.Load(scratch.File("laughs.xml"));
  // Expanding l9 would make the text billions of bytes long, so a text shorter than the input
  // shows the expansion never happened.
  EXPECT_LT(document.XmlText().size(), laughs.size());
}

// A reference to character 0 would end a word's text at that point: the
// document is refused, naming where; other references stay as they are.
TEST(LayoutDocument, AReferenceToNulRefusesTheDocument) {
  ScratchFolder scratch;
  const std::string path = scratch.File("nul.xml");
  const struct {
    const char* xml;
    const char* place;
  } refused[] = {
      {"<Data><Area><Word RegionId='0' Left='1' Top='1' Bottom='2' Text='ab&#0;cd'/></Area></Data>",
       "element Word attribute Text"},
      {"<Data><Area><Word Text='&#x0;'/></Area></Data>", "element Word attribute Text"},
      {"<Data><Area><Word Text='a&#X0000;'/></Area></Data>", "element Word attribute Text"},
      {"<Data><Bl_bz>1&#000;5</Bl_bz><Area/></Data>", "element Bl_bz text"},
  };
  LayoutDocument document;
  // Decimal references, hex references with a lower or upper x, leading zeros and element text are
  // all refused. The message names the element and says whether the reference was in an attribute
  // or in the text.
  for (const auto& c : refused) {
    WriteFile(path, c.xml);
    EXPECT_EQ(ErrorOf([&] { document.Load(path); }),
              "OCR文档加载失败!" + path + ",a character reference to NUL in " + c.place)
        << c.xml;
  }
  // In UTF-16 as well.
  const std::string utf8 = refused[1].xml;
  std::string utf16 = "\xFF\xFE";
  // Widens each ASCII byte into a little-endian UTF-16 unit after the FF FE mark.
  for (const char ch : utf8) utf16 += std::string{ch, '\0'};
  WriteFile(path, utf16);
  EXPECT_EQ(ErrorOf([&] { document.Load(path); }),
            "OCR文档加载失败!" + path + ",a character reference to NUL in " + refused[1].place);

  // &#48; and &#x30; both expand to the digit 0, while &amp;#0; is an escaped ampersand that
  // leaves the literal text &#0; behind.
  WriteFile(path, "<Data><Area><Word Text='&#48;&#x30;&amp;#0;x'/></Area></Data>");
  document.Load(path);
  EXPECT_EQ(FindChildByName(document.Root(), "Word").attribute("Text").value(),
            std::string("00&#0;x"));
}

}  // namespace
}  // namespace pixdoc::ocr
