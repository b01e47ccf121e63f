/*
 * Checks the disk helpers against a scratch folder: existence tests with wildcards, path kinds,
 * file sizes with their markers, the read-only bit, retrying file deletion, tree deletion and
 * folder creation. Failures are checked either as return values or, under OnFailure::Raise, by
 * comparing the message text MessageOf yields from the callback.
 */
#include "src/util/disk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/error_message.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

using testing::MessageOf;
using testing::ScratchFolder;
namespace fs = std::filesystem;

// Masks with 07777 to keep permission and special bits and drop the file-type bits; if stat fails,
// the zeroed struct yields 0.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(EntryExists, FindsFilesFoldersAndWildcardMatches) {
  ScratchFolder dir;
  dir.Write("a.tif");
  dir.Write(".hidden.png");
  dir.Write("x[1].jpg");
  dir.MakeFolder("sub");
  const std::string& d = dir.Path();
  // Wildcards match hidden entries, "[" is literal, a trailing blank is not trimmed, and the empty
  // path does not exist.
  const struct {
    std::string path;
    bool exists;
  } cases[] = {
      {d + "a.tif", true},
      {d + "sub", true},
      {d + "sub/", true},
      {d, true},
      {d + "*.tif", true},
      {d + "a?tif", true},
      {d + "*.png", true},  // hidden entries count
      {d + "x[1].*", true},  // "[" is an ordinary character
      {d + "*.exe", false},
      {d + "sub/*", false},  // an empty folder holds no entry
      {d + "b.tif", false},
      {d + "a.tif ", false},  // not trimmed
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EntryExists(c.path), c.exists) << c.path;
}

// PathKind gives 0 for nothing, 1 for a file and 2 for a folder, and unlike EntryExists it trims
// surrounding blanks first.
TEST(PathKind, TellsNothingFileAndFolderAfterTrimming) {
  ScratchFolder dir;
  std::string file = dir.Write("a.tif");
  EXPECT_EQ(PathKind(dir.Path()), 2);
  EXPECT_EQ(PathKind(file), 1);
  EXPECT_EQ(PathKind("  " + file + " "), 1);
  EXPECT_EQ(PathKind(dir.Path() + "missing"), 0);
  EXPECT_EQ(PathKind(""), 0);
  EXPECT_TRUE(FolderExists(dir.Path()));
  EXPECT_FALSE(FolderExists(file));
}

// A missing file gives 0 with missingAsZero, kUnknownSize when no flag is set, and raises with
// mustExist.
TEST(FileSize64, ReportsSizeOrTheMarkers) {
  ScratchFolder dir;
  std::string file = dir.Write("a.bin", std::string(12345, 'z'));
  std::string missing = dir.Path() + "gone.bin";
  EXPECT_EQ(FileSize64(file, {.mustExist = true}), 12345u);
  EXPECT_EQ(FileSize64(missing, {.missingAsZero = true}), 0u);
  EXPECT_EQ(FileSize64(missing, {}), kUnknownSize);
  EXPECT_EQ(MessageOf([&] { (void)FileSize64(missing, {.mustExist = true}); }), "文件不存在!" + missing);
}

// 0664 becomes 0464: only the owner's write bit is cleared and group write stays. Setting
// read-only again still succeeds; a missing path fails.
TEST(SetReadOnly, ClearsOrSetsOwnerWriteAndKeepsTheOtherBits) {
  ScratchFolder dir;
  std::string file = dir.Write("a.tif");
  chmod(file.c_str(), 0664);
  EXPECT_TRUE(SetReadOnly(file, true));
  EXPECT_TRUE(IsReadOnly(file));
  EXPECT_EQ(ModeOf(file), 0464u);
  EXPECT_TRUE(SetReadOnly(file, true));
  EXPECT_TRUE(SetReadOnly(file, false));
  EXPECT_EQ(ModeOf(file), 0664u);
  EXPECT_FALSE(SetReadOnly(dir.Path() + "missing", true));
}

// Surrounding blanks are trimmed; an already-missing file and a blank path both count as success.
TEST(DeleteFileRetry, DeletesReadOnlyFilesAndAcceptsMissingOnes) {
  ScratchFolder dir;
  std::string file = dir.Write("ro.tif");
  chmod(file.c_str(), 0444);
  EXPECT_TRUE(DeleteFileRetry(" " + file + " ", {.onFailure = OnFailure::Raise}));
  EXPECT_FALSE(EntryExists(file));
  EXPECT_TRUE(DeleteFileRetry(file, {.onFailure = OnFailure::Raise}));
  EXPECT_TRUE(DeleteFileRetry("   ", {.onFailure = OnFailure::Raise}));
}

TEST(DeleteFileRetry, GivesUpOnWhatCannotBeDeleted) {
  ScratchFolder dir;
  // A folder is never removed as a file.
  std::string folder = dir.MakeFolder("stays");
  // Drops the trailing separator so the folder is passed as a plain path.
  folder.pop_back();
  EXPECT_FALSE(DeleteFileRetry(folder, {.attempts = 2}));
  // With one attempt and Raise, the message is the failure text, CRLF and the path.
  EXPECT_EQ(MessageOf([&] { DeleteFileRetry(folder, {.onFailure = OnFailure::Raise, .attempts = 1}); }), "文件删除失败\r\n" + folder);
  EXPECT_TRUE(FolderExists(folder));
}

// A read-only file inside a 0555 folder is still removed. A second call on the gone tree and an
// empty path both succeed, and the empty path leaves the scratch folder untouched.
TEST(DeleteFolderTree, RemovesTheWholeTree) {
  ScratchFolder dir;
  dir.Write("tree/a.tif");
  std::string ro = dir.Write("tree/deep/er/ro.tif");
  chmod(ro.c_str(), 0444);
  chmod((dir.Path() + "tree/deep/er").c_str(), 0555);
  EXPECT_TRUE(DeleteFolderTree(dir.Path() + "tree", OnFailure::Raise));
  EXPECT_FALSE(EntryExists(dir.Path() + "tree"));
  EXPECT_TRUE(DeleteFolderTree(dir.Path() + "tree", OnFailure::Raise));
  EXPECT_TRUE(DeleteFolderTree("", OnFailure::Raise));
  EXPECT_TRUE(FolderExists(dir.Path()));
}

// The link inside the tree is removed without following it, so the target folder's file survives.
TEST(DeleteFolderTree, LeavesALinkedFolderAlone) {
  ScratchFolder dir;
  std::string kept = dir.Write("kept/a.tif");
  dir.MakeFolder("tree");
  fs::create_directory_symlink(dir.Path() + "kept", dir.Path() + "tree/link");
  EXPECT_TRUE(DeleteFolderTree(dir.Path() + "tree/", OnFailure::Raise));
  EXPECT_TRUE(EntryExists(kept));
}

// Success resets message to "", creates all missing levels, trims a leading blank and keeps
// existing content unless replaceExisting empties the folder.
TEST(EnsureFolder, CreatesKeepsOrReplaces) {
  ScratchFolder dir;
  std::string message = "old";
  std::string folder = dir.Path() + "a/b/c/";
  EXPECT_TRUE(EnsureFolder(folder, {.onFailure = OnFailure::Raise, .message = &message}));
  EXPECT_EQ(message, "");
  EXPECT_TRUE(FolderExists(folder));

  std::string content = dir.Write("a/b/c/keep.tif");
  EXPECT_TRUE(EnsureFolder(" " + folder, {.onFailure = OnFailure::Raise, .message = &message}));
  EXPECT_TRUE(EntryExists(content));
  EXPECT_TRUE(EnsureFolder(folder, {.replaceExisting = true, .onFailure = OnFailure::Raise, .message = &message}));
  EXPECT_TRUE(FolderExists(folder));
  EXPECT_FALSE(EntryExists(content));

  // EnsureFolderOf creates the folder part of a file path, here x/y/.
  EXPECT_TRUE(EnsureFolderOf(dir.Path() + "x/y/file.pdf", {.onFailure = OnFailure::Raise, .message = &message}));
  EXPECT_TRUE(FolderExists(dir.Path() + "x/y/"));
}

// A blank or empty path fails with the empty-folder message; a path below a plain file cannot be
// made.
TEST(EnsureFolder, ReportsEmptyTextAndFoldersThatCannotBeMade) {
  ScratchFolder dir;
  std::string message;
  EXPECT_FALSE(EnsureFolder("  ", {.message = &message}));
  EXPECT_EQ(message, "目录为空!");
  EXPECT_EQ(MessageOf([&] { EnsureFolder("", {.onFailure = OnFailure::Raise, .message = &message}); }), "目录为空!");

  std::string file = dir.Write("plain");
  std::string below = file + "/sub";
  EXPECT_FALSE(EnsureFolder(below, {.message = &message}));
  EXPECT_EQ(message, "目录不能被建立!");
  EXPECT_EQ(MessageOf([&] { EnsureFolder(below, {.onFailure = OnFailure::Raise, .message = &message}); }),
            "目录不能被建立!\r\n" + below);
  // When the failure is raised, message is emptied and the error text carries the path.
  EXPECT_EQ(message, "") << "a raised failure is told by the error alone";
  // replaceExisting on a plain file fails and leaves the file where it is.
  EXPECT_FALSE(EnsureFolder(file, {.replaceExisting = true, .message = &message}));
  EXPECT_TRUE(EntryExists(file));
}

}  // namespace
}  // namespace pixdoc
