/*
 * Checks per-run temporary folders. MakeRunTempFolder makes a private folder named prefix_pid_
 * plus six mkdtemp characters, holding an owner file with the pid and the process start time.
 * RemoveStaleRunFolders removes folders of runs that have ended or whose pid now belongs to
 * another process. It leaves live runs, other prefixes, non-run names, symlinks and other users'
 * folders. The fixture plants fake run folders under a scratch "temp_prog".
 */
#include "src/util/run_temp_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/os/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

std::string StartTimeOfThisProcess() {
  const std::string stat = testing::ReadFile("/proc/self/stat");
  // The command name in field 2 sits in parentheses and may hold blanks or ')', so parsing starts
  // after the last ')'. Reading then runs from field 3 to field 22, the process start time.
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string field;
  for (int index = 3; index <= 22; ++index) fields >> field;
  return field;
}

// The id of a process that has ended (and been reaped).
pid_t EndedProcessId() {
  os::ChildProcess child;
  std::string error;
  EXPECT_TRUE(child.Start("/bin/true", {}, os::SpawnOptions{}, error)) << error;
  const pid_t pid = child.Pid();
  // Waiting reaps the child, so the returned pid names a process that no longer runs.
  child.WaitFor(-1);
  return pid;
}

class RunTempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/proc/self/stat")) GTEST_SKIP() << "no /proc to tell running processes";
    // Folder paths from the scratch folder end in '/', which the tests rely on when they append
    // names directly.
    shared_ = scratch_.MakeFolder("temp_prog");
  }
  // A run folder as a run of process `pid` leaves it; no owner file when
  // `owner` is empty.
  std::string PlantRun(const std::string& name, const std::string& owner) {
    const std::string folder = scratch_.MakeFolder("temp_prog/" + name);
    scratch_.Write("temp_prog/" + name + "/page.tif", "pages of that run");
    if (!owner.empty()) scratch_.Write("temp_prog/" + name + "/" + kRunOwnerFileName, owner);
    return folder;
  }
  ScratchFolder scratch_;
  std::string shared_;
};

TEST_F(RunTempFolderTest, FoldersOfEndedRunsGoAndLiveOnesStay) {
  const std::string self = std::to_string(getpid());
  const std::string ended = std::to_string(EndedProcessId());
  const std::string start = StartTimeOfThisProcess();
  const struct {
    const char* what;
    std::string name, owner;
    bool stays;
  } cases[] = {
      {"ended run", "cli_" + ended + "_a1b2c3", ended + " " + start + "\n", false},
      {"ended run, folder without owner file", "cli_" + ended, "", false},
      {"running run", "cli_" + self + "_d4e5f6", self + " " + start + "\n", true},
      {"running run, no owner file yet", "cli_" + self, "", true},
      {"id reused by a later process", "cli_" + self + "_g7h8i9", self + " 1\n", false},
      {"another program's folder", "gui_" + ended + "_j1k2l3", ended + " " + start + "\n", true},
      {"not a run folder", "cli_notes", "", true},
  };
  for (const auto& c : cases) PlantRun(c.name, c.owner);
  RemoveStaleRunFolders(shared_, "cli");
  for (const auto& c : cases) {
    EXPECT_EQ(fs::exists(shared_ + c.name), c.stays) << c.what;
  }
}

TEST_F(RunTempFolderTest, ALinkNamedLikeARunIsNeverFollowed) {
  const std::string ended = std::to_string(EndedProcessId());
  const std::string elsewhere = scratch_.MakeFolder("elsewhere");
  scratch_.Write("elsewhere/keep.txt", "not ours to remove");
  // A symlink named like an ended run points at a folder holding a file; the sweep must not delete
  // through it.
  fs::create_symlink(elsewhere, shared_ + "cli_" + ended + "_zzzzzz");
  RemoveStaleRunFolders(shared_, "cli");
  EXPECT_EQ(testing::ReadFile(elsewhere + "keep.txt"), "not ours to remove");
}

TEST_F(RunTempFolderTest, AnotherUsersRunFolderIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user 'nobody' on this system";
  const std::string ended = std::to_string(EndedProcessId());
  // With an ended pid and a non-matching start time this folder would be stale, so only its owner
  // keeps it.
  const std::string folder = PlantRun("cli_" + ended + "_nobody", ended + " 1\n");
  // Gives the folder to "nobody" and leaves its group unchanged (gid -1).
  ASSERT_EQ(chown(folder.c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);
  RemoveStaleRunFolders(shared_, "cli");
  EXPECT_TRUE(fs::exists(folder + "page.tif"));
}

TEST_F(RunTempFolderTest, ARunsFolderIsPrivateAndNamesItsOwner) {
  const std::string ended = std::to_string(EndedProcessId());
  PlantRun("cli_" + ended + "_old", "");
  const std::string folder = MakeRunTempFolder(shared_ + "fresh", "cli");
  const std::string head = shared_ + "fresh/cli_" + std::to_string(getpid()) + "_";
  ASSERT_EQ(folder.substr(0, head.size()), head);
  EXPECT_EQ(folder.size(), head.size() + 7);  // six characters from mkdtemp and "/"
  EXPECT_EQ(testing::ReadFile(folder + kRunOwnerFileName),
            std::to_string(getpid()) + " " + StartTimeOfThisProcess() + "\n");
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // Both the run folder and the shared folder that MakeRunTempFolder had to create are owner-only
  // (0700).
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((shared_ + "fresh").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The next run of this process sweeps the shared folder it makes its own in.
  EXPECT_TRUE(fs::is_directory(MakeRunTempFolder(shared_, "cli")));
  // The first call worked in "fresh", so the planted folder goes only now, when the sweep runs in
  // shared_.
  EXPECT_FALSE(fs::exists(shared_ + "cli_" + ended + "_old"));
}

}  // namespace
}  // namespace pixdoc
