/*
 * Finds and runs outside programs for tests. HaveTool searches PATH for an executable and
 * remembers each answer per name under a mutex, and MissingTools joins the names it rejects.
 * RunTool forks and execs an argument vector without a shell. It reads standard output through a
 * pipe while standard error collects in an unlinked temporary file, then waits and returns the
 * exit status with both streams.
 */
#include "tests/support/outside_tools.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

namespace pixdoc::testing {

bool HaveTool(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, bool> known;
  const std::lock_guard<std::mutex> lock(mutex);
  if (const auto found = known.find(name); found != known.end()) return found->second;
  bool present = false;
  const char* path = std::getenv("PATH");
  // With PATH unset, "/usr/bin:/bin" is searched; empty entries are skipped below rather than
  // meaning the current folder.
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; !present && std::getline(folders, folder, ':');) {
    present = !folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0;
  }
  known.emplace(name, present);
  return present;
}

std::string MissingTools(std::initializer_list<const char*> names) {
  std::string missing;
  for (const char* name : names) {
    if (HaveTool(name)) continue;
    if (!missing.empty()) missing += ", ";
    missing += name;
  }
  return missing;
}

ToolResult RunTool(const std::vector<std::string>& argv) {
  ToolResult result;
  // An empty argument vector starts nothing and returns status -1 with empty streams.
  if (argv.empty()) return result;
  // Standard error goes to an unlinked file, so that a chatty tool cannot
  // block on a full pipe while its standard output is read.
  std::string errName = (std::filesystem::temp_directory_path() / "pixdoc_tool_err_XXXXXX").string();
  // mkstemp rewrites the XXXXXX in place, hence the mutable string; unlinking at once leaves the
  // file reachable only through errFd, so nothing is left behind.
  const int errFd = ::mkstemp(errName.data());
  if (errFd < 0) return result;
  ::unlink(errName.c_str());
  int fds[2];
  if (::pipe(fds) != 0) {
    ::close(errFd);
    return result;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // If fork fails, pid is negative: nothing is read and the status stays -1.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(errFd, 2);
    ::close(fds[0]);
    ::close(fds[1]);
    ::close(errFd);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // The parent closed its write end just above, so read returns 0 once the child's copies are
  // gone; without that close the loop would never end.
  if (pid > 0) {
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, size_t(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1; an exec that failed arrives as 127 from _exit in the
    // child.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::lseek(errFd, 0, SEEK_SET);
    while ((n = ::read(errFd, buffer, sizeof buffer)) > 0) result.err.append(buffer, size_t(n));
  }
  ::close(fds[0]);
  ::close(errFd);
  return result;
}

}  // namespace pixdoc::testing
