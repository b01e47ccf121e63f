#include "store/deploy.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "os/message_pump.h"
#include "store/stored_components.h"

namespace pixdoc {
namespace {

std::string& Jbig2PathState() {
  static std::string path;
  return path;
}

// The target written by the last successful DeployPdfLib; empty until then.
// Keeping the path rather than a bare flag lets a changed deployment root
// (tests, a changed QHSOFT_HOME) deploy there too.
std::string& PdfLibDeployedState() {
  static std::string path;
  return path;
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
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

}  // namespace

std::string DeploymentRoot() {
  if (const char* home = std::getenv("QHSOFT_HOME"); home && *home) return WithSlash(home);
  // The XDG base directory rules ignore a relative XDG_DATA_HOME.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
    return WithSlash(data) + "qhsoft/";
  return WithSlash(HomeFolder()) + ".local/share/qhsoft/";
}

std::string DeployJbig2() {
  const std::string target = DeploymentRoot() + "jbig2/jbig2";
  // Any entry of that name is taken as the encoder, whatever it holds, so a
  // user's own encoder build put there stays.
  if (!EntryPresent(target)) {
    TQhStoreFile file = MakeJbig2StoreFile();
    file.ExtractTo(target);
  }
  Jbig2PathState() = target;
  return target;
}

const std::string& Jbig2ExePath() { return Jbig2PathState(); }

std::string DeployPdfLib() {
  const std::string target = DeploymentRoot() + "pdflib/pdflib.so";
  if (PdfLibDeployedState() == target) return target;
  TQhStoreFile file = MakePdfLibStoreFile();
  file.FileName = TrimmedFileName(target);
  if (file.NeedsExtract(target)) {
    file.ExtractTo(target);
    os::PumpMessages();
  }
  PdfLibDeployedState() = target;
  return target;
}

void ClearDeploymentState() {
  Jbig2PathState().clear();
  PdfLibDeployedState().clear();
}

}  // namespace pixdoc
