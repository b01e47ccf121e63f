// Running part of a test as a user whom file permissions bind. Root reads
// every folder whatever its mode, so a test of an unreadable folder that runs
// as root does its reading as "nobody" in a child process; a test that runs
// as another user reads as itself.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace pixdoc::testing {

struct UserIds {
  uid_t uid;
  gid_t gid;
};

// nobody's ids when the test runs as root, else nothing to switch to.
inline std::optional<UserIds> NobodyIdsWhenRoot() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* user = ::getpwnam("nobody");
  if (user == nullptr) return std::nullopt;
  const group* nogroup = ::getgrnam("nogroup");
  return UserIds{user->pw_uid, nogroup != nullptr ? nogroup->gr_gid : user->pw_gid};
}

// Empty when permissions can be made to bite here; otherwise why not.
inline std::string WhyPermissionsCannotBite() {
  if (::geteuid() != 0) return {};
  if (!NobodyIdsWhenRoot()) return "running as root and there is no user nobody to switch to";
  return {};
}

// Gives `path` and everything below it to nobody (when running as root), so
// that a body run by RunUnprivileged may write there.
inline void GiveToUnprivileged(const std::filesystem::path& path) {
  const std::optional<UserIds> ids = NobodyIdsWhenRoot();
  if (!ids) return;
  (void)::lchown(path.c_str(), ids->uid, ids->gid);
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec)) {
    (void)::lchown(entry.path().c_str(), ids->uid, ids->gid);
  }
}

// Runs `body` in a child process as nobody when the test runs as root, in
// this process otherwise; returns body's result, or -1 when the child could
// not be made or did not end normally. The body reports what went wrong on
// standard error and returns non-zero: gtest assertions made in the child do
// not reach the parent.
inline int RunUnprivileged(const std::function<int()>& body) {
  const std::optional<UserIds> ids = NobodyIdsWhenRoot();
  if (!ids) return body();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int result = 127;
    if (::setgroups(0, nullptr) == 0 && ::setresgid(ids->gid, ids->gid, ids->gid) == 0 &&
        ::setresuid(ids->uid, ids->uid, ids->uid) == 0) {
      try {
        result = body();
      } catch (const std::exception& error) {
        std::fprintf(stderr, "unprivileged body raised: %s\n", error.what());
        result = 126;
      }
    }
    std::fflush(nullptr);
    ::_exit(result);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace pixdoc::testing
