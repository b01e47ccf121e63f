/*
 * Tests the single-instance lock across processes using the helper executable, whose lock modes
 * report through exit codes: 0 held, 3 held elsewhere, 4 failure. The cases cover a second process
 * being refused, the lock freeing when its holder dies, where the lock file lives, refusal of
 * planted links and foreign folders, and that only the lock holder removes the temporary folder at
 * process end. Lock names carry this process's id, and TearDown removes the scratch folder and the
 * lock file of each name handed out.
 */
#include "platform/os/single_instance.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/os/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::os {
namespace {

const std::string kHelper = OS_TEST_HELPER;

// A lock name of this test run alone, so a real pixdoc is never disturbed.
std::string TestLockName(const char* what) {
  // The pid suffix keeps concurrent test runs on distinct names.
  return std::string("pixdoc_test_") + what + "_" + std::to_string(getpid());
}

int RunHelper(const std::vector<std::string>& args,
              const std::vector<std::string>& environment = {}) {
  ChildProcess child;
  std::string error;
  SpawnOptions options;
  options.extraEnvironment = environment;
  EXPECT_TRUE(child.Start(kHelper, args, options, error)) << error;
  EXPECT_TRUE(child.WaitFor(10000));
  return child.ExitCode();
}

// Starts a helper that holds the lock and waits until it says so.
ChildProcess StartHolder(const std::string& name, const std::string& outFile) {
  ChildProcess holder;
  std::string error;
  SpawnOptions options;
  options.stdoutPath = outFile;
  // The holder keeps the lock for 20 s unless it is killed.
  EXPECT_TRUE(holder.Start(kHelper, {"hold", name, "20000"}, options, error)) << error;
  // Polls for "held" up to 500 × 10 ms = 5 s, then returns either way; a holder that never reports
  // makes the later checks fail instead.
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(outFile);
    std::string line;
    if (std::getline(in, line) && line == "held") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return holder;
}

using testing::ScopedEnv;

struct ScopedRuntime : ScopedEnv {
  explicit ScopedRuntime(std::optional<std::string> value) : ScopedEnv("XDG_RUNTIME_DIR", value) {}
};
struct ScopedTmpDir : ScopedEnv {
  explicit ScopedTmpDir(const std::string& value) : ScopedEnv("TMPDIR", value) {}
};

class LockTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    // Each lock path is computed again here, after each test's scoped environment objects have
    // been destroyed.
    for (const auto& name : names) std::filesystem::remove(SingleInstanceLockPath(name));
  }
  std::string Name(const char* what) {
    names.push_back(TestLockName(what));
    return names.back();
  }
  testing::ScratchFolder scratch;
  const std::string dir = scratch.Path();
  std::vector<std::string> names;
};

TEST_F(LockTest, ASecondProcessCannotTakeTheLock) {
  std::string name = Name("second");
  ASSERT_TRUE(AcquireSingleInstance(name));
  EXPECT_TRUE(HoldsSingleInstance());
  // Asking again for a lock this process already holds succeeds, while the helper gets 3.
  EXPECT_TRUE(AcquireSingleInstance(name));
  EXPECT_EQ(RunHelper({"lock", name}), 3);
}

TEST_F(LockTest, TheLockIsFreeOnceItsHolderEnds) {
  std::string name = Name("free");
  ChildProcess holder = StartHolder(name, dir + "held.txt");
  EXPECT_EQ(RunHelper({"lock", name}), 3);
  // Ending the holder process must release its lock, so the next helper takes it.
  holder.Kill();
  EXPECT_EQ(RunHelper({"lock", name}), 0);
}

TEST_F(LockTest, LockFileLivesInTheRuntimeFolderOrAPrivateFolderOfTheUser) {
  std::string path = SingleInstanceLockPath("qhsoft_pixdoc");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The file name is checked only when a runtime folder exists.
  if (runtime != nullptr && std::filesystem::is_directory(runtime)) {
    EXPECT_EQ(std::filesystem::path(path).filename(), "qhsoft_pixdoc.lock");
  }
  // Without a runtime folder: a folder of this user alone in /tmp, never a
  // file directly in /tmp that anyone could make first.
  ScopedRuntime none(std::nullopt);
  ScopedTmpDir tmp(dir);
  // The expected path is TMPDIR + "qhsoft-" + uid + "/" + name + ".lock"; dir already ends in a
  // slash.
  EXPECT_EQ(SingleInstanceLockPath("qhsoft_pixdoc"),
            dir + "qhsoft-" + std::to_string(getuid()) + "/qhsoft_pixdoc.lock");
}

TEST_F(LockTest, APrivateLockFolderIsMadeForTheUserAlone) {
  ScopedRuntime none(std::nullopt);
  ScopedTmpDir tmp(dir);
  const std::string name = Name("private");
  // The child gets an empty XDG_RUNTIME_DIR, which must count as no runtime folder, so the lock
  // goes under the TMPDIR folder checked below.
  EXPECT_EQ(RunHelper({"lockstate", name}, {"TMPDIR=" + dir, "XDG_RUNTIME_DIR="}), 0);
  struct stat info {};
  ASSERT_EQ(::lstat((dir + "qhsoft-" + std::to_string(getuid())).c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(LockTest, ALockThatCannotBeTriedIsAFailureNotARunningInstance) {
  const std::string name = Name("planted");
  const std::string folder = dir + "qhsoft-" + std::to_string(getuid()) + "/";
  const std::vector<std::string> env = {"TMPDIR=" + dir, "XDG_RUNTIME_DIR="};
  // A symbolic link planted where the lock file goes.
  std::filesystem::create_directory(folder);
  // owner_all is 0700, so only the planted link is wrong.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  std::filesystem::create_symlink(dir + "elsewhere", folder + name + ".lock");
  // 4 means Failed; a planted link must never read as a running instance (3).
  EXPECT_EQ(RunHelper({"lockstate", name}, env), 4);
  // The link's target must not be created.
  EXPECT_FALSE(std::filesystem::exists(dir + "elsewhere"));
  // A symbolic link in the private folder's place.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(dir + "other");
  std::filesystem::create_symlink(dir + "other", dir + "qhsoft-" + std::to_string(getuid()));
  EXPECT_EQ(RunHelper({"lockstate", name}, env), 4);
  // Nothing may be made through the link in the private folder's place.
  EXPECT_TRUE(std::filesystem::is_empty(dir + "other"));
}

TEST_F(LockTest, AFolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user 'nobody' on this system";
  const std::string folder = dir + "qhsoft-" + std::to_string(getuid());
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  ASSERT_EQ(chown(folder.c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);
  // A foreign owner gives Failed, and the folder is left empty.
  EXPECT_EQ(RunHelper({"lockstate", Name("foreign")}, {"TMPDIR=" + dir, "XDG_RUNTIME_DIR="}), 4);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(LockTest, OnlyTheLockHolderRemovesTheTemporaryFolder) {
  std::string name = Name("end");
  std::string temp = dir + "temp_prog/";
  // Holding the lock: the folder goes.
  EXPECT_EQ(RunHelper({"end", name, temp}), 0);
  EXPECT_FALSE(std::filesystem::exists(temp));
  // Never asking for the lock: the folder goes too.
  EXPECT_EQ(RunHelper({"end", "-", temp}), 0);
  EXPECT_FALSE(std::filesystem::exists(temp));
  // A second instance while another runs: the running one keeps its folder.
  ChildProcess holder = StartHolder(name, dir + "held.txt");
  // The lock is held elsewhere, so the helper returns 3 and the folder stays.
  EXPECT_EQ(RunHelper({"end", name, temp}), 3);
  EXPECT_TRUE(std::filesystem::is_directory(temp));
}

}  // namespace
}  // namespace pixdoc::os
