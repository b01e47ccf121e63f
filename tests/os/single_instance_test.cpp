#include "os/single_instance.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "os/child_process.h"
#include "scratch_folder.h"

namespace pixdoc::os {
namespace {

const std::string kHelper = OS_TEST_HELPER;

// A lock name of this test run alone, so a real pixdoc is never disturbed.
std::string TestLockName(const char* what) {
  return std::string("pixdoc_test_") + what + "_" + std::to_string(getpid());
}

int RunHelper(const std::vector<std::string>& args) {
  ChildProcess child;
  std::string error;
  EXPECT_TRUE(child.Start(kHelper, args, SpawnOptions{}, error)) << error;
  EXPECT_TRUE(child.WaitFor(10000));
  return child.ExitCode();
}

// Starts a helper that holds the lock and waits until it says so.
ChildProcess StartHolder(const std::string& name, const std::string& outFile) {
  ChildProcess holder;
  std::string error;
  SpawnOptions options;
  options.stdoutPath = outFile;
  EXPECT_TRUE(holder.Start(kHelper, {"hold", name, "20000"}, options, error)) << error;
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(outFile);
    std::string line;
    if (std::getline(in, line) && line == "held") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return holder;
}

class LockTest : public ::testing::Test {
 protected:
  void TearDown() override {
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
  EXPECT_TRUE(AcquireSingleInstance(name));
  EXPECT_EQ(RunHelper({"lock", name}), 3);
}

TEST_F(LockTest, TheLockIsFreeOnceItsHolderEnds) {
  std::string name = Name("free");
  ChildProcess holder = StartHolder(name, dir + "held.txt");
  EXPECT_EQ(RunHelper({"lock", name}), 3);
  holder.Kill();
  EXPECT_EQ(RunHelper({"lock", name}), 0);
}

TEST_F(LockTest, LockFileLivesInTheRuntimeFolderOrCarriesTheUserId) {
  std::string path = SingleInstanceLockPath("qhsoft_pixdoc");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && std::filesystem::is_directory(runtime)) {
    EXPECT_EQ(std::filesystem::path(path).filename(), "qhsoft_pixdoc.lock");
  } else {
    EXPECT_EQ(path, "/tmp/qhsoft_pixdoc-" + std::to_string(getuid()) + ".lock");
  }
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
  EXPECT_EQ(RunHelper({"end", name, temp}), 3);
  EXPECT_TRUE(std::filesystem::is_directory(temp));
}

}  // namespace
}  // namespace pixdoc::os
