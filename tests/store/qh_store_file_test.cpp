/*
 * Tests TQhStoreFile, which unpacks a payload (a 4-byte size followed by a zlib stream) into a
 * target file and records its version under an ini section named after the file in a record kept
 * in the target's folder. NeedsExtract reads the target and that record to decide whether writing
 * is needed. ExtractTo deletes the old target, inflates the payload, writes it, sets the execute
 * bit when asked to, and then updates the record. Each test works in a fresh scratch folder and
 * builds its payloads with the store fixture helpers.
 */
#include "src/store/qh_store_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "src/store/payload_inflate.h"
#include "src/util/error.h"
#include "tests/store/store_fixture.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;
using testing::MakeContent;
using testing::MakePayload;
using testing::ReadBytes;
using testing::ReadFile;
using testing::WriteFile;

class StoreFileTest : public ::testing::Test {
 protected:
  // Every target and record in a test is made under folder_, which is derived from the scratch
  // folder's path.
  void SetUp() override { folder_ = fs::path(scratch_.Path()).parent_path(); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // Packs content at the default compression level; the version defaults to the same zero-filled
  // value a new TQhStoreFile has.
  static TQhStoreFile MakeFile(const std::string& name, const std::vector<std::uint8_t>& content,
                               const std::string& version = "00000000") {
    TQhStoreFile file;
    file.SetDataFile(name);
    file.SoftVer = version;
    file.SetFileData(MakePayload(content));
    return file;
  }

  testing::ScratchFolder scratch_;
  fs::path folder_;
};

// The record's lines joined by "|", blank lines left out: the ini writer's
// spacing between sections is its own business.
std::string NonBlankLines(const std::string& text) {
  std::string joined;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) joined += text.substr(start, end - start) + "|";
    start = end + 1;
  }
  return joined;
}

// Whitespace, including tabs and line ends, is trimmed, the text is cut to its first eight
// characters and filled with leading '0'. For example " 123 " becomes "123" and then "00000123",
// and "201811021" is cut to "20181102".
TEST(PadVersion, TrimsCutsAndFillsToEightCharacters) {
  const struct {
    const char* text;
    const char* padded;
  } cases[] = {
      {"", "00000000"},          {" 123 ", "00000123"},    {"201811021", "20181102"},
      {"20181102", "20181102"},  {"\t7\r\n", "00000007"},  {"   ", "00000000"},
      {"-1", "000000-1"},        {"abcdefghij", "abcdefgh"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TQhStoreFile::PadVersion(c.text), c.padded) << '"' << c.text << '"';
  }
}

// SetDataFile also sets FileName, and a new file carries the all-zero version.
TEST(StoreFileConstruction, StartsWithZeroVersionAndNoName) {
  TQhStoreFile file;
  EXPECT_EQ(file.SoftVer, "00000000");
  EXPECT_EQ(file.FileName, "");
  file.SetDataFile("jbig2");
  EXPECT_EQ(file.DataFile(), "jbig2");
  EXPECT_EQ(file.FileName, "jbig2");
}

// The record decides only when the target has content; every other case
// writes again.
TEST_F(StoreFileTest, VersionRuleDecidesWhetherToWrite) {
  const struct {
    const char* name;
    const char* softVer;
    std::optional<std::string> record;  // whole record file text; nullopt: no record file
    std::optional<std::string> target;  // target content; nullopt: no target
    bool needed;
  } cases[] = {
      {"same version", "20181102", "[tool]\nver=20181102\n", "x", false},
      {"record one day older", "20181102", "[tool]\nver=20181101\n", "x", true},
      {"record newer", "20181102", "[tool]\nver=20190101\n", "x", false},
      {"zero stored version, digits recorded", "00000000", "[tool]\nver=1\n", "x", false},
      {"zero stored version, zero recorded", "00000000", "[tool]\nver=00000000\n", "x", false},
      {"minus sign sorts low", "00000000", "[tool]\nver=-1\n", "x", true},
      {"blanks only", "00000000", "[tool]\nver=   \n", "x", true},
      {"missing key", "00000000", "[tool]\nother=1\n", "x", true},
      {"missing section", "00000000", "[else]\nver=20181102\n", "x", true},
      {"missing record", "00000000", std::nullopt, "x", true},
      {"missing target", "00000000", "[tool]\nver=20181102\n", std::nullopt, true},
      {"empty target", "00000000", "[tool]\nver=20181102\n", "", true},
      {"section case ignored", "20181102", "[TOOL]\nVER=20181102\n", "x", false},
      {"recorded value trimmed", "20181102", "[tool]\nver=  20181102  \n", "x", false},
      {"long record cut to eight", "20181102", "[tool]\nver=201811020\n", "x", false},
  };
  // Both files are removed before each case, so one case's leftovers cannot affect the next. A
  // blank value counts as missing even though it would pad to "00000000", which does not need
  // writing. A value of "-1" pads to "000000-1"; '-' sorts below '0', so the record is older and
  // the file is written.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Path("tool"));
    fs::remove(Path(kVersionRecordName));
    if (c.record) WriteFile(Path(kVersionRecordName), *c.record);
    if (c.target) WriteFile(Path("tool"), *c.target);
    TQhStoreFile file = MakeFile("tool", {}, c.softVer);
    EXPECT_EQ(file.NeedsExtract(Path("tool")), c.needed);
  }
}

// The recorded version is higher than any eight-digit version, yet a folder in the target's place
// still calls for writing.
TEST_F(StoreFileTest, FolderNamedAsTargetCountsAsMissing) {
  fs::create_directory(Path("tool"));
  WriteFile(Path(kVersionRecordName), "[tool]\nver=99999999\n");
  TQhStoreFile file = MakeFile("tool", {});
  EXPECT_TRUE(file.NeedsExtract(Path("tool")));
}

// A record path that cannot be read as a file leads to writing, not to an error.
TEST_F(StoreFileTest, UnreadableRecordOnlyMeansWriting) {
  WriteFile(Path("tool"), "x");
  fs::create_directory(Path(kVersionRecordName));  // present, but no file to read
  TQhStoreFile file = MakeFile("tool", {});
  EXPECT_TRUE(file.NeedsExtract(Path("tool")));
}

// The name is all blanks, so it is empty once trimmed. Both calls must refuse it before ExtractTo
// creates the missing parent folder sub.
TEST_F(StoreFileTest, BlankFileNameIsRefusedBeforeAnythingHappens) {
  TQhStoreFile file = MakeFile("  ", MakeContent(100, 1));
  const std::string target = Path("sub/tool");
  for (int operation = 0; operation < 2; ++operation) {
    try {
      if (operation == 0) file.NeedsExtract(target);
      else file.ExtractTo(target);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Message(), "FileName不能为空!");
    }
  }
  EXPECT_FALSE(fs::exists(Path("sub")));
}

// Neither a nor b exists yet, so ExtractTo has to create the parent folders. The record goes into
// the target's own folder under the trimmed name.
TEST_F(StoreFileTest, ExtractWritesContentRecordAndThenNeedsNothing) {
  const auto content = MakeContent(300000, 7);
  TQhStoreFile file = MakeFile(" tool ", content, "20181102");
  const std::string target = Path("a/b/tool");
  ASSERT_TRUE(file.NeedsExtract(target));
  file.ExtractTo(target);
  EXPECT_EQ(file.FileName, "tool");  // trimmed in place
  EXPECT_EQ(ReadBytes(target), content);
  EXPECT_EQ(ReadFile(Path("a/b/") + kVersionRecordName), "[tool]\nver=20181102\n");
  EXPECT_FALSE(file.NeedsExtract(target));
  // Nothing but the target and its record: no temporary file left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("a/b")), fs::directory_iterator()), 2);
}

// Only a file with Executable set gets the owner execute bit; the default leaves it off.
TEST_F(StoreFileTest, ExecutableKeepsRunPermission) {
  TQhStoreFile program = MakeFile("program", MakeContent(10, 1));
  program.Executable = true;
  program.ExtractTo(Path("program"));
  TQhStoreFile library = MakeFile("library", MakeContent(10, 2));
  library.ExtractTo(Path("library"));
  EXPECT_NE(fs::status(Path("program")).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::status(Path("library")).permissions() & fs::perms::owner_exec, fs::perms::none);
}

// A target the owner can only read is still replaced by the new content.
TEST_F(StoreFileTest, ReadOnlyTargetIsReplaced) {
  WriteFile(Path("tool"), "old content");
  fs::permissions(Path("tool"), fs::perms::owner_read);
  const auto content = MakeContent(1000, 3);
  TQhStoreFile file = MakeFile("tool", content);
  file.ExtractTo(Path("tool"));
  EXPECT_EQ(ReadBytes(Path("tool")), content);
}

TEST_F(StoreFileTest, UndeletableTargetRaisesAndStays) {
  // A folder with content in the target's place cannot be deleted as a file,
  // whoever runs the test.
  fs::create_directory(Path("tool"));
  WriteFile(Path("tool/inside"), "old");
  TQhStoreFile file = MakeFile("tool", MakeContent(10, 1));
  const auto start = std::chrono::steady_clock::now();
  try {
    file.ExtractTo(Path("tool"));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Message(), "文件删除失败!" + Path("tool"));
  }
  // Three attempts, 100 ms apart.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  // A failed delete leaves the folder's content in place and writes no record.
  EXPECT_EQ(ReadFile(Path("tool/inside")), "old");
  EXPECT_FALSE(fs::exists(Path(kVersionRecordName)));
}

// Both files share one record in one folder. New sections are appended after the existing text,
// and the comment and the foreign section stay. The second file keeps the default all-zero
// version.
TEST_F(StoreFileTest, TwoFilesShareOneRecordAndForeignEntriesStay) {
  WriteFile(Path(kVersionRecordName), "; kept by hand\n[mine]\nnote=1\nver=5\n");
  TQhStoreFile first = MakeFile("first", MakeContent(10, 1), "20181102");
  TQhStoreFile second = MakeFile("second", MakeContent(10, 2));
  first.ExtractTo(Path("first"));
  second.ExtractTo(Path("second"));
  EXPECT_EQ(NonBlankLines(ReadFile(Path(kVersionRecordName))),
            "; kept by hand|[mine]|note=1|ver=5|[first]|ver=20181102|[second]|ver=00000000|");
  // Writing again changes the value in place, keeping the order.
  first.SoftVer = "20190101";
  first.ExtractTo(Path("first"));
  EXPECT_EQ(NonBlankLines(ReadFile(Path(kVersionRecordName))),
            "; kept by hand|[mine]|note=1|ver=5|[first]|ver=20190101|[second]|ver=00000000|");
}

// With no payload set, extraction writes a zero-byte file.
TEST_F(StoreFileTest, EmptyPayloadWritesEmptyFile) {
  TQhStoreFile file;
  file.SetDataFile("tool");
  file.ExtractTo(Path("tool"));
  ASSERT_TRUE(fs::is_regular_file(Path("tool")));
  EXPECT_EQ(fs::file_size(Path("tool")), 0u);
  // An empty target never counts as deployed.
  EXPECT_TRUE(file.NeedsExtract(Path("tool")));
}

// Level 0 stores the data without compression and level 9 compresses hardest; both, and the levels
// in between, must inflate to the same bytes.
TEST_F(StoreFileTest, AnyCompressionLevelReadsBack) {
  const auto content = MakeContent(5000, 9);
  for (int level : {0, 1, 6, 9}) {
    TQhStoreFile file;
    file.SetDataFile("tool");
    file.SetFileData(MakePayload(content, level));
    file.ExtractTo(Path("tool"));
    EXPECT_EQ(ReadBytes(Path("tool")), content) << "level " << level;
  }
}

// A damaged payload fails with the system's message and leaves no target: the
// old one is gone (as the delete comes first) and no partial new one appears.
TEST_F(StoreFileTest, DamagedPayloadLeavesNoTarget) {
  const auto content = MakeContent(20000, 5);
  const auto good = MakePayload(content);
  auto flipped = good;
  // Flips one bit in the middle of the compressed stream.
  flipped[good.size() / 2] ^= 0x10;
  auto badChecksum = good;
  ASSERT_GT(badChecksum.size(), 4u);
  // The last byte belongs to the zlib stream's trailing Adler-32 checksum, so the data inflates
  // but does not verify.
  badChecksum[badChecksum.size() - 1] ^= 0x01;
  auto trailing = good;
  trailing.push_back(0);
  const struct {
    const char* name;
    std::vector<std::uint8_t> payload;
  } cases[] = {
      {"flipped byte in the stream", flipped},
      {"flipped checksum", badChecksum},
      {"size field too large", MakePayload(content, 1, content.size() + 1)},
      {"size field too small", MakePayload(content, 1, content.size() - 1)},
      {"size field negative", MakePayload(content, 1, 0x80000000u)},
      {"size field 2 GB", MakePayload(content, 1, 0x7fffffff)},
      {"stream cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 10)},
      {"size field only", std::vector<std::uint8_t>(good.begin(), good.begin() + 4)},
      {"shorter than size field", std::vector<std::uint8_t>(good.begin(), good.begin() + 3)},
      {"bytes after the stream", trailing},
      {"no zlib header", [&] {
         auto p = good;
         // Byte 4 is the first byte of the zlib stream, just after the size field; zeroing it
         // makes the header invalid.
         p[4] = 0x00;
         return p;
       }()},
  };
  // Each case starts with an old target. After the failure neither the target nor a record may
  // exist, and once all cases have run the folder must be empty, so no temporary file is left
  // behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("tool"), "old");
    TQhStoreFile file;
    file.SetDataFile("tool");
    file.SetFileData(c.payload);
    try {
      file.ExtractTo(Path("tool"));
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Message(), "文件解压失败!" + Path("tool"));
    }
    EXPECT_FALSE(fs::exists(Path("tool")));
    EXPECT_FALSE(fs::exists(Path(kVersionRecordName)));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 0);
}

TEST(InflatePayload, EmptyStreamOfZeroBytes) {
  // A zero size field followed by the zlib stream of no bytes is valid and inflates to nothing.
  EXPECT_TRUE(InflatePayload(MakePayload({})).empty());
}

// The record's path is a folder, so writing the record fails after the target has already been
// written; the error names the record's path and the new target stays.
TEST_F(StoreFileTest, UnwritableRecordRaisesAfterTargetIsWritten) {
  fs::create_directory(Path("sub"));
  fs::create_directory(Path("sub/") + kVersionRecordName);  // a folder where the record goes
  const auto content = MakeContent(100, 4);
  TQhStoreFile file = MakeFile("tool", content);
  try {
    file.ExtractTo(Path("sub/tool"));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Message(), "文件写入失败!" + Path("sub/") + kVersionRecordName);
  }
  EXPECT_EQ(ReadBytes(Path("sub/tool")), content);
}

}  // namespace
}  // namespace pixdoc
