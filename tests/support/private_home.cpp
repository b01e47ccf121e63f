/*
 * Points four environment variables at folders under a test's own base and puts them back when the
 * object dies. Set records each variable's old value, or its absence, before overwriting it, and
 * the destructor replays those records in reverse.
 */
#include "tests/support/private_home.h"

#include <stdlib.h>

#include <filesystem>

namespace pixdoc::testing {

PrivateHome::PrivateHome(const std::string& folder) {
  std::string base = folder;
  // An empty folder becomes "/", so the subfolders would then sit at the file system root.
  if (base.empty() || base.back() != '/') base += '/';
  deploymentRoot_ = base + "qhsoft/";
  home_ = base + "home/";
  for (const std::string& sub : {deploymentRoot_, home_, base + "data/", base + "state/"})
    std::filesystem::create_directories(sub);
  Set("QHSOFT_HOME", deploymentRoot_);
  Set("XDG_DATA_HOME", base + "data/");
  Set("XDG_STATE_HOME", base + "state/");
  Set("HOME", home_);
}

PrivateHome::~PrivateHome() {
  // Walking in reverse restores the earliest saved value last, should a name be set twice.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->value) {
      ::setenv(it->name.c_str(), it->value->c_str(), 1);
    } else {
      ::unsetenv(it->name.c_str());
    }
  }
}

void PrivateHome::Set(const char* name, const std::string& value) {
  const char* old = ::getenv(name);
  saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
  ::setenv(name, value.c_str(), 1);
}

}  // namespace pixdoc::testing
