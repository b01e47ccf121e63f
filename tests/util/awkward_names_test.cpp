// Names a shell would split, quote or take as options are ordinary names here.
#include <gtest/gtest.h>

#include "src/util/dir_search.h"
#include "src/util/disk.h"
#include "src/util/paths.h"
#include "src/util/text_files.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

using testing::ScratchFolder;

// Each entry is used both as a folder name and as the stem of a file inside it, so blanks, quotes,
// a newline, stray bytes, a leading dash, shell syntax and wildcard characters all reach folder
// creation, globbing, search and deletion unchanged.
const char* const kAwkwardNames[] = {
    "with blanks",   "\"quoted\" 'too'", "new\nline", "bad\xFF\xFE" "bytes", "back\\slash",
    "-leading-dash", "$(echo no)",       "semi;colon", "trailing blank ", "*star?",
};

TEST(AwkwardNames, EveryOperationTakesThemVerbatim) {
  ScratchFolder dir;
  for (const char* raw : kAwkwardNames) {
    std::string name(raw);
    std::string message;
    // The trailing separator is kept because FolderOf is expected to return the folder in exactly
    // this spelling.
    std::string folder = dir.Path() + name + "/";
    ASSERT_TRUE(EnsureFolder(folder, {.onFailure = OnFailure::Raise, .message = &message})) << name;
    std::string file = dir.Write(name + "/" + name + ".tif", "abc");
    EXPECT_TRUE(EntryExists(file)) << name;
    EXPECT_EQ(FileSize64(file, {.mustExist = true}), 3u) << name;
    EXPECT_EQ(ReadTextNarrow(file, -1), "abc") << name;
    EXPECT_EQ(FolderOf(file), folder) << name;

    StringList results;
    std::uint64_t total = 0;
    // A recursive search from the awkward folder must yield exactly the one file, with its full
    // path spelled byte for byte as it was written.
    SearchFiles(folder, results, total, "*.tif",
                {.clearFirst = true, .recurse = true, .fullPaths = true,
                 .noTopLevelKeepAwake = true});
    EXPECT_EQ(results, StringList{file}) << name;

    // Making the file read-only first means DeleteFileRetry is also exercised on a protected file
    // under every name.
    EXPECT_TRUE(SetReadOnly(file, true)) << name;
    EXPECT_TRUE(DeleteFileRetry(file, {.onFailure = OnFailure::Raise})) << name;
    EXPECT_FALSE(EntryExists(file)) << name;
    EXPECT_TRUE(DeleteFolderTree(folder, OnFailure::Raise)) << name;
    EXPECT_FALSE(FolderExists(folder)) << name;
  }
  // Nothing ended up outside the scratch folder or beside it.
  EXPECT_FALSE(EntryExists(dir.Path() + "*"));
}

}  // namespace
}  // namespace pixdoc
