#include "src/store/deploy.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/os/folder_slash.h"
#include "platform/os/message_pump.h"
#include "src/store/deployment_folder.h"
#include "src/store/stored_components.h"
#include "src/util/error.h"

namespace pixdoc {
namespace {

// What this process has deployed: one record, cleared in one place.
struct DeploymentState {
  std::string jbig2Path;
  // The encoder target found intact (or written) by this process; empty
  // until then. Judging a copy means reading it whole, so it is done once.
  std::string jbig2Checked;
  // The targets written by the last successful deployment of each; empty
  // until then. Keeping the path rather than a bare flag lets a changed
  // deployment root (tests, a changed QHSOFT_HOME) deploy there too.
  std::string pdfLib;
  std::string srgbProfile;
  std::string qhOcr;
};

DeploymentState& Deployed() {
  static DeploymentState state;
  return state;
}


std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

bool EntryPresent(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string TrimmedFileName(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  std::size_t begin = 0;
  std::size_t end = name.size();
  while (begin < end && static_cast<unsigned char>(name[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(name[end - 1]) <= ' ') --end;
  return name.substr(begin, end - begin);
}

// Makes the folder when missing and judges it.
void RequireUsableFolder(const std::string& folder) {
  const std::string failure = "部署目录不可用!" + folder + ",";
  EnsureDeploymentFolder(folder, failure);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) throw Error(failure + std::strerror(errno));
}

// The root and the helper's own folder.
void RequireUsableFolders(const std::string& root, const std::string& helperFolder) {
  for (const std::string& folder : {root, helperFolder}) RequireUsableFolder(folder);
}

}  // namespace

std::string DeploymentRoot() {
  if (const char* home = std::getenv("QHSOFT_HOME"); home && *home) return os::WithTrailingSlash(home);
  // The XDG base directory rules ignore a relative XDG_DATA_HOME.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
    return os::WithTrailingSlash(data) + "qhsoft/";
  return os::WithTrailingSlash(HomeFolder()) + ".local/share/qhsoft/";
}

std::optional<std::string> DeploymentRootProblem() {
  try {
    RequireUsableFolder(DeploymentRoot());
  } catch (const Error& error) {
    return error.Message();
  }
  return std::nullopt;
}

std::string DeployJbig2() {
  // A user who wants another encoder names it; a file found under the
  // deployed name is only ever the program's own copy, so a damaged or
  // outdated one is replaced instead of being run for ever.
  if (const char* own = std::getenv("PIXDOC_JBIG2"); own && *own) {
    Deployed().jbig2Path = own;
    return own;
  }
  const std::string root = DeploymentRoot();
  const std::string target = root + "jbig2/jbig2";
  if (Deployed().jbig2Checked != target) {
    RequireUsableFolders(root, root + "jbig2/");
    TQhStoreFile file = MakeJbig2StoreFile();
    if (!EntryPresent(target) || !IsIntactCopy(target, *file.Digest)) file.ExtractTo(target);
    Deployed().jbig2Checked = target;
  }
  Deployed().jbig2Path = target;
  return target;
}

const std::string& Jbig2ExePath() { return Deployed().jbig2Path; }

std::string DeployPdfLib() {
  const std::string root = DeploymentRoot();
  const std::string target = root + "pdflib/pdflib.so";
  if (Deployed().pdfLib == target) return target;
  RequireUsableFolders(root, root + "pdflib/");
  TQhStoreFile file = MakePdfLibStoreFile();
  file.FileName = TrimmedFileName(target);
  if (file.NeedsExtract(target)) {
    file.ExtractTo(target);
    os::PumpMessages();
  }
  Deployed().pdfLib = target;
  return target;
}

std::string DeploySrgbProfile() {
  const std::string root = DeploymentRoot();
  const std::string target = root + "pdflib/sRGB.icc";
  if (Deployed().srgbProfile == target) return target;
  RequireUsableFolders(root, root + "pdflib/");
  TQhStoreFile file = MakeSrgbProfileStoreFile();
  if (file.NeedsExtract(target)) file.ExtractTo(target);
  Deployed().srgbProfile = target;
  return target;
}

std::string DeployQhOcr() {
  const std::string root = DeploymentRoot();
  const std::string target = root + "qhocr/qhocr";
  if (Deployed().qhOcr == target) return target;
  RequireUsableFolders(root, root + "qhocr/");
  TQhStoreFile file = MakeQhOcrStoreFile();  // FileName keeps the stored "qhocr"
  if (file.NeedsExtract(target)) {
    file.ExtractTo(target);
    os::PumpMessages();
  }
  Deployed().qhOcr = target;
  return target;
}

void ClearDeploymentState() {
  Deployed() = DeploymentState{};
}

}  // namespace pixdoc
