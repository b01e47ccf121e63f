/*
 * Checks the process-wide temporary folder, which each test points at a scratch "temp_prog"
 * through SetTempFolder. TempFolder(false) only computes the path. TempFolder(true, sub) creates
 * it with the trimmed subfolder and raises Error on failure. NewTempFile and UniqueTempName build
 * names from a fixed head, the prefix, a 14-digit stamp, the pid, a counter and the suffix. The
 * counter moves past names that already exist on disk.
 */
#include "src/util/temp_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "src/util/disk.h"
#include "src/util/error.h"
#include "src/util/paths.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

using testing::ScratchFolder;

// Puts the process's temporary folder into a scratch folder for one test.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTempFolder(scratch.Path() + "temp_prog"); }
  // Resetting keeps the setting from outliving this test's scratch folder.
  void TearDown() override { SetTempFolder(""); }
  ScratchFolder scratch;
};

TEST_F(TempFolderTest, IsComputedWithoutBeingCreated) {
  EXPECT_EQ(TempFolder(false), scratch.Path() + "temp_prog/");
  EXPECT_FALSE(EntryExists(TempFolder(false)));
  EXPECT_EQ(TempFolder(true, " pages "), scratch.Path() + "temp_prog/pages/");
  EXPECT_TRUE(FolderExists(scratch.Path() + "temp_prog/pages/"));
}

TEST_F(TempFolderTest, RaisesWhenTheFolderCannotBeMade) {
  // A plain file in the way makes creating a folder beneath it fail with "Not a directory". The
  // message joins the text, CRLF, the folder path with its trailing slash, a comma and the system
  // error.
  std::string blocker = scratch.Write("blocker");
  SetTempFolder(blocker + "/temp_prog");
  try {
    TempFolder(true);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "文件夹创建失败!\r\n" + blocker + "/temp_prog/,Not a directory");
  }
}

TEST_F(TempFolderTest, NamesCarryPrefixTimeProcessAndCounter) {
  std::string name = NewTempFile("jb2_", ".tif");
  const std::string head = scratch.Path() + "temp_prog/qhsoft_temp_jb2_";
  const std::string tail = "_" + std::to_string(getpid()) + "_0.tif";
  // The name is head, a 14-character all-digit stamp, then "_pid_0" and the suffix; the first name
  // of the run gets counter 0.
  ASSERT_EQ(name.size(), head.size() + 14 + tail.size()) << name;
  EXPECT_EQ(name.substr(0, head.size()), head);
  std::string stamp = name.substr(head.size(), 14);
  EXPECT_TRUE(std::all_of(stamp.begin(), stamp.end(), [](unsigned char c) { return std::isdigit(c); }))
      << name;
  EXPECT_EQ(name.substr(head.size() + 14), tail);
}

TEST_F(TempFolderTest, CounterSkipsNamesAlreadyOnDisk) {
  std::string folder = TempFolder(true);
  // The clock may tick between two names; try again until both fall within
  // one second.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::string first = UniqueTempName(folder, "p", ".bin");
    std::string again = UniqueTempName(folder, "p", ".bin");
    scratch.Write("temp_prog/" + FileNameOf(first, true));
    std::string second = UniqueTempName(folder, "p", ".bin");
    // The last six characters are "_N.bin". If the rest differs, the stamp changed between names,
    // so the attempt is retried.
    if (first.substr(0, first.size() - 6) != second.substr(0, second.size() - 6)) continue;
    EXPECT_EQ(first, again);  // unique only against files already written
    EXPECT_EQ(first.substr(first.size() - 6), "_0.bin");
    // Once the counter-0 name exists on disk, the next name with the same stamp takes counter 1.
    EXPECT_EQ(second.substr(second.size() - 6), "_1.bin");
    return;
  }
  FAIL() << "the clock ticked between every pair of names";
}

}  // namespace
}  // namespace pixdoc
