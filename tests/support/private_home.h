// A test's own deployment root and home. End-to-end tests deploy the
// helpers this build carries into a folder of their own and keep state and
// logs there too, so they never run helpers an earlier build left in the
// user's folders (~/.local/share/qhsoft) and never write into them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pixdoc::testing {

// For as long as it lives, points QHSOFT_HOME, XDG_DATA_HOME,
// XDG_STATE_HOME and HOME of this process, and so of every program it
// starts, at folders below `folder`; restores the earlier values after.
class PrivateHome {
 public:
  explicit PrivateHome(const std::string& folder);
  ~PrivateHome();
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

  // Each ends with "/" and exists.
  const std::string& DeploymentRoot() const { return deploymentRoot_; }  // QHSOFT_HOME
  const std::string& Home() const { return home_; }                      // HOME

 private:
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  void Set(const char* name, const std::string& value);

  std::string deploymentRoot_;
  std::string home_;
  std::vector<Saved> saved_;
};

}  // namespace pixdoc::testing
