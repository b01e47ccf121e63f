#include "platform/os/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::os {
namespace {

const std::string kHelper = OS_TEST_HELPER;

class ChildTest : public ::testing::Test {
 protected:
  static std::string ReadFile(const std::string& path) { return testing::ReadFile(path); }

  // Runs the helper to its end; returns its exit code.
  int Run(const std::vector<std::string>& args, const SpawnOptions& options) {
    ChildProcess child;
    std::string error;
    EXPECT_TRUE(child.Start(kHelper, args, options, error)) << error;
    EXPECT_TRUE(child.WaitFor(10000));
    return child.ExitCode();
  }

  testing::ScratchFolder scratch;
  const std::string dir = scratch.Path();
};

TEST_F(ChildTest, ArgumentsArriveVerbatimAndStdoutGoesToTheFile) {
  const std::vector<std::string> args = {
      "args", "with blank", "\"quoted\"", "it's", "new\nline", "$(touch /tmp/pwned)",
      "-n",   "back\\slash", "",         "\xFF\xFE", "a;b|c&d", "*"};
  SpawnOptions options;
  options.stdoutPath = dir + "out put \"1\".txt";
  EXPECT_EQ(Run(args, options), 0);
  std::string expected;
  for (size_t i = 1; i < args.size(); ++i) expected += args[i] + '\0';
  EXPECT_EQ(ReadFile(options.stdoutPath), expected);
}

TEST_F(ChildTest, ExitCodeEnvironmentAndStandardError) {
  SpawnOptions options;
  EXPECT_EQ(Run({"exit", "7"}, options), 7);

  options.stdoutPath = dir + "env.txt";
  options.extraEnvironment = {"PIXDOC_TEST_VAR=a b=c"};
  EXPECT_EQ(Run({"env", "PIXDOC_TEST_VAR"}, options), 0);
  EXPECT_EQ(ReadFile(options.stdoutPath), "a b=c");

  setenv("PIXDOC_TEST_REPLACED", "old", 1);
  options.extraEnvironment = {"PIXDOC_TEST_REPLACED=new"};
  EXPECT_EQ(Run({"env", "PIXDOC_TEST_REPLACED"}, options), 0);
  EXPECT_EQ(ReadFile(options.stdoutPath), "new");

  options.stderrPath = dir + "err.txt";
  EXPECT_EQ(Run({"stderr", "complaint"}, options), 0);
  EXPECT_EQ(ReadFile(options.stderrPath), "complaint");
}

TEST_F(ChildTest, AMissingProgramIsReported) {
  ChildProcess child;
  std::string error;
  EXPECT_FALSE(child.Start(dir + "no such program", {}, SpawnOptions{}, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(child.Running());
}

TEST_F(ChildTest, WaitTimesOutAndKillEndsTheChild) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(kHelper, {"sleep", "20000"}, SpawnOptions{}, error));
  EXPECT_FALSE(child.WaitFor(50));
  EXPECT_TRUE(child.Running());
  child.Kill();
  EXPECT_FALSE(child.Running());
  EXPECT_EQ(child.ExitCode(), -1);
}

TEST_F(ChildTest, TheOwnerReapsItsChild) {
  pid_t pid = -1;
  {
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(kHelper, {"sleep", "20000"}, SpawnOptions{}, error));
    pid = child.Pid();
  }
  EXPECT_NE(kill(pid, 0), 0);  // ended and reaped: the pid is free
}

TEST_F(ChildTest, RunningProcessesOfAFileAreFoundAndTerminated) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(kHelper, {"sleep", "20000"}, SpawnOptions{}, error));
  // The executable is named by another spelling of its path.
  std::filesystem::create_symlink(kHelper, dir + "alias");
  std::vector<pid_t> found = ProcessesRunning(dir + "alias");
  EXPECT_NE(std::find(found.begin(), found.end(), child.Pid()), found.end());
  EXPECT_TRUE(ProcessesRunning(dir + "missing").empty());
  TerminateProcess(child.Pid());
  EXPECT_TRUE(child.WaitFor(5000));
  EXPECT_EQ(child.ExitCode(), -1);
}

}  // namespace
}  // namespace pixdoc::os
