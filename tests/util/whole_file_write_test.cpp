/*
 * Checks WriteWholeFile, which writes a whole file with an exact mode and raises the given
 * message, followed by the system error, when it fails. A symlink at the target is replaced, not
 * written through. A failed write leaves no extra file in the folder. The mode is exact under any
 * umask. Counting folder entries shows that nothing is left over.
 */
#include "src/util/whole_file_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/error_message.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

TEST(WriteWholeFile, APlantedLinkIsReplacedNeverWrittenThrough) {
  ScratchFolder scratch;
  const std::string victim = scratch.Write("victim.txt", "someone else's file");
  const std::string log = scratch.File("处理日志_合格.txt");
  fs::create_symlink(victim, log);
  WriteWholeFile(log, "line\r\n", 0644, "日志保存失败!");
  EXPECT_EQ(testing::ReadFile(victim), "someone else's file");
  EXPECT_FALSE(fs::is_symlink(log));
  EXPECT_EQ(testing::ReadFile(log), "line\r\n");
  // Only the link's old target and the new log remain, so nothing else is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path()), fs::directory_iterator()), 2);
}

TEST(WriteWholeFile, AFailedWriteKeepsTheOldFileAndLeavesNothingElse) {
  ScratchFolder scratch;
  const std::string target = scratch.MakeFolder("a folder in the way");
  // Dropping the trailing slash makes the folder itself the target, so writing there fails with
  // EISDIR.
  const std::string path = target.substr(0, target.size() - 1);
  const std::string failure = "日志保存失败!" + path + ",";
  EXPECT_EQ(testing::MessageOf([&] { WriteWholeFile(path, "new", 0644, failure); }),
            failure + std::strerror(EISDIR));
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path()), fs::directory_iterator()), 1);
}

TEST(WriteWholeFile, TheModeIsExactWhateverTheUmask) {
  ScratchFolder scratch;
  for (const mode_t mask : {mode_t{0}, mode_t{077}}) {
    for (const mode_t mode : {mode_t{0755}, mode_t{0644}, mode_t{0600}}) {
      // The umask is restored straight after; MessageOf catches any error, so the restore always
      // runs.
      const mode_t old = ::umask(mask);
      const std::string written =
          testing::MessageOf([&] { WriteWholeFile(scratch.File("f"), "x", mode, ""); });
      ::umask(old);
      ASSERT_EQ(written, "(no error)");
      struct stat info {};
      ASSERT_EQ(::stat(scratch.File("f").c_str(), &info), 0);
      // Masking with 07777 also catches stray setuid, setgid or sticky bits.
      EXPECT_EQ(info.st_mode & 07777, mode) << "umask " << mask;
    }
  }
}

}  // namespace
}  // namespace pixdoc
