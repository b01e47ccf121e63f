/*
 * Drives ChildProcess through a helper executable whose first argument picks a behaviour. The
 * tests cover verbatim arguments, redirected output, exit codes, environment, timeouts, kill,
 * reaping by the owner, finding processes by executable path, and a child dying with its starter.
 * Each fixture test gets a fresh scratch folder for its files. The last test forks by hand so that
 * the helper's parent is a throwaway process, then checks the helper's marker files to confirm no
 * PDF was put in place.
 */
#include "platform/os/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::os {
namespace {

// OS_TEST_HELPER must be defined when this file is compiled.
const std::string kHelper = OS_TEST_HELPER;

class ChildTest : public ::testing::Test {
 protected:
  static std::string ReadFile(const std::string& path) { return testing::ReadFile(path); }

  // Runs the helper to its end; returns its exit code.
  int Run(const std::vector<std::string>& args, const SpawnOptions& options) {
    // EXPECT rather than ASSERT lets the helper return a value: a failed start or wait is
    // recorded, and the exit code is still returned.
    ChildProcess child;
    std::string error;
    EXPECT_TRUE(child.Start(kHelper, args, options, error)) << error;
    EXPECT_TRUE(child.WaitFor(10000));
    return child.ExitCode();
  }

  testing::ScratchFolder scratch;
  // Declared after scratch, and members initialise in declaration order, so the folder exists
  // before its path is taken.
  const std::string dir = scratch.Path();
};

TEST_F(ChildTest, ArgumentsArriveVerbatimAndStdoutGoesToTheFile) {
  // The arguments mix blanks, quotes, a newline, shell substitution, a leading dash, a backslash,
  // an empty string, bytes that are not UTF-8, separators and a glob; all must arrive unchanged.
  const std::vector<std::string> args = {
      "args", "with blank", "\"quoted\"", "it's", "new\nline", "$(touch /tmp/pwned)",
      "-n",   "back\\slash", "",         "\xFF\xFE", "a;b|c&d", "*"};
  SpawnOptions options;
  // The output path itself holds blanks and quotes.
  options.stdoutPath = dir + "out put \"1\".txt";
  EXPECT_EQ(Run(args, options), 0);
  std::string expected;
  // args[0] is the mode, so the expected text starts at args[1]; each argument is followed by a
  // NUL, so the empty argument shows as a lone NUL.
  for (size_t i = 1; i < args.size(); ++i) expected += args[i] + '\0';
  EXPECT_EQ(ReadFile(options.stdoutPath), expected);
}

TEST_F(ChildTest, ExitCodeEnvironmentAndStandardError) {
  SpawnOptions options;
  EXPECT_EQ(Run({"exit", "7"}, options), 7);

  options.stdoutPath = dir + "env.txt";
  // The value holds a blank and an "=", so only the first "=" may separate the name from its
  // value.
  options.extraEnvironment = {"PIXDOC_TEST_VAR=a b=c"};
  EXPECT_EQ(Run({"env", "PIXDOC_TEST_VAR"}, options), 0);
  EXPECT_EQ(ReadFile(options.stdoutPath), "a b=c");

  // The variable is set in this process, so the child inherits it; extraEnvironment must replace
  // that value.
  setenv("PIXDOC_TEST_REPLACED", "old", 1);
  options.extraEnvironment = {"PIXDOC_TEST_REPLACED=new"};
  EXPECT_EQ(Run({"env", "PIXDOC_TEST_REPLACED"}, options), 0);
  EXPECT_EQ(ReadFile(options.stdoutPath), "new");

  // stdoutPath and extraEnvironment from the runs above still apply to this run.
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
  // A 50 ms wait against a 20 s sleep must time out and leave the child running.
  EXPECT_FALSE(child.WaitFor(50));
  EXPECT_TRUE(child.Running());
  child.Kill();
  EXPECT_FALSE(child.Running());
  // A child ended by a signal reports -1, here and after TerminateProcess below.
  EXPECT_EQ(child.ExitCode(), -1);
}

TEST_F(ChildTest, TheOwnerReapsItsChild) {
  pid_t pid = -1;
  {
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(kHelper, {"sleep", "20000"}, SpawnOptions{}, error));
    // The pid is saved before the ChildProcess leaves scope, so the destructor must end and reap
    // the child.
    pid = child.Pid();
  }
  // Signal 0 only tests existence, and a zombie would still answer, so a failure means the child
  // was also reaped.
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
  // WaitFor collects the end that TerminateProcess caused.
  EXPECT_TRUE(child.WaitFor(5000));
  EXPECT_EQ(child.ExitCode(), -1);
}

// Whether process `pid` is gone (or only waits to be reaped).
bool Gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The command name in parentheses may itself contain ")", so the last ")" is used; the state
  // letter follows two characters later, and 'Z' counts as gone.
  const size_t close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// Waits (at most `seconds`) until `path` exists.
bool AppearsWithin(const std::string& path, int seconds) {
  // The loop polls every 10 ms, so there are seconds*100 checks.
  for (int i = 0; i < seconds * 100; ++i) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A child does not outlive the process that started it, however that
// process ends (SIGKILL here), even when the child is stopped.
TEST_F(ChildTest, AChildDiesWithItsStarterEvenWhenStopped) {
  ChildProcess starter;
  std::string error;
  const std::string pidFile = dir + "grandchild.pid";
  ASSERT_TRUE(starter.Start(kHelper, {"starter", pidFile}, SpawnOptions{}, error)) << error;
  // The helper writes its pid to a ".part" file and renames it, so the file appears complete.
  ASSERT_TRUE(AppearsWithin(pidFile, 20));
  const pid_t grandchild = std::stoi(ReadFile(pidFile));
  // The grandchild is stopped first, so it must be ended even though it cannot run.
  ASSERT_EQ(::kill(grandchild, SIGSTOP), 0);
  ASSERT_EQ(::kill(starter.Pid(), SIGKILL), 0);
  starter.WaitFor(-1);
  // The loop waits at most 500 × 10 ms = 5 s.
  for (int i = 0; i < 500 && !Gone(grandchild); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(Gone(grandchild)) << "the child outlived its starter";
  ::kill(grandchild, SIGKILL);
}

// A process that converts for another one (a worker for its run) and
// outlives it (here it was started without dying with it) puts no PDF in
// place once that process has ended, and leaves no hidden file.
TEST_F(ChildTest, AConversionOutlivingItsRequesterPutsNothingInPlace) {
  const std::string pdf = dir + "page.pdf";
  // A raw fork makes the requester this test's child and the helper's parent; without
  // ChildProcess, the helper is not bound to the requester's life.
  const pid_t requester = ::fork();
  ASSERT_GE(requester, 0);
  if (requester == 0) {
    if (::fork() == 0) {
      ::execl(kHelper.c_str(), kHelper.c_str(), "orphan", pdf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The requester waits up to 2000 × 10 ms = 20 s for the staged marker, then exits, which
    // orphans the helper.
    for (int i = 0; i < 2000 && ::access((pdf + ".ready").c_str(), F_OK) != 0; ++i) ::usleep(10000);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(requester, &status, 0), requester);
  // The helper sees its parent change, tries Publish, and writes the outcome to ".done".
  ASSERT_TRUE(AppearsWithin(pdf + ".done", 30));
  // The expected text is the exception message from Publish followed by the path, not "published".
  EXPECT_EQ(ReadFile(pdf + ".done"), "转换已结束,PDF文件未保存!" + pdf);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  // No staging leftover whose name contains ".page.pdf" may remain in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".page.pdf"), std::string::npos)
        << entry.path();
  }
}

}  // namespace
}  // namespace pixdoc::os
