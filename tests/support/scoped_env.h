// An environment variable of this process (and of every program it starts)
// set or cleared for one scope, and restored after.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace pixdoc::testing {

class ScopedEnv {
 public:
  // value: the text to set, or nothing to clear the variable.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Put(value);
  }
  ~ScopedEnv() { Put(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Put(const std::optional<std::string>& value) const {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace pixdoc::testing
