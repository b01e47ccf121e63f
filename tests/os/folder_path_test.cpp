// Making a folder with the missing folders above it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "platform/os/folder_path.h"
#include "platform/os/folder_slash.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::os {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(FolderPath, MakesWhatIsMissingOutermostFirstAndNamesItInnermostFirst) {
  const testing::ScratchFolder scratch;
  const std::string top = scratch.Path() + "a";
  const MadeFolderPath made = MakeFolderPath(top + "/b/c/", 0700);
  EXPECT_EQ(made.error, 0);
  EXPECT_EQ(made.made, (std::vector<std::string>{top + "/b/c", top + "/b", top}));
  for (const std::string& folder : made.made) EXPECT_EQ(ModeOf(folder), 0700u) << folder;

  // What exists is left as it is and not named.
  const MadeFolderPath again = MakeFolderPath(top + "/b/d", 0755);
  EXPECT_EQ(again.error, 0);
  EXPECT_EQ(again.made, std::vector<std::string>{top + "/b/d"});
  EXPECT_EQ(ModeOf(top + "/b"), 0700u);
  EXPECT_TRUE(MakeFolderPath(top, 0755).made.empty());
}

TEST(FolderPath, AFileInTheWayEndsTheCallWithItsError) {
  const testing::ScratchFolder scratch;
  const std::string file = scratch.Write("file");
  const MadeFolderPath made = MakeFolderPath(file + "/below/deeper", 0700);
  EXPECT_EQ(made.error, ENOTDIR);
  EXPECT_TRUE(made.made.empty());
  const MadeFolderPath over = MakeFolderPath(scratch.Path() + "new/" + "x", 0700);
  EXPECT_EQ(over.error, 0);
}

// Both ends of the slash rule, the root and the empty path included: an
// empty folder must never lose its meaning silently (it is "/" here, and a
// caller that means "no folder" tests for "" first).
TEST(FolderSlash, AddsOneAndTakesAllButTheRoot) {
  struct Case {
    std::string path;
    std::string withSlash;
    std::string withoutSlashes;
  };
  const Case cases[] = {
      {"", "/", ""},
      {"/", "/", "/"},
      {"//", "//", "/"},
      {"/data", "/data/", "/data"},
      {"/data/", "/data/", "/data"},
      {"/data///", "/data///", "/data"},
      {"relative", "relative/", "relative"},
      {"中文 目录/", "中文 目录/", "中文 目录"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithTrailingSlash(c.path), c.withSlash) << c.path;
    EXPECT_EQ(WithoutTrailingSlashes(c.path), c.withoutSlashes) << c.path;
  }
}

}  // namespace
}  // namespace pixdoc::os

