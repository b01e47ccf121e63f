/*
 * Gives POSIX string path helpers that treat only "/" as a separator and only ASCII letters as
 * having case. The name and extension helpers build on LastComponent and TrimBlanks. StateFolder
 * only chooses a per-user folder, and EnsureStateFolder creates it as a private folder.
 */
#include "src/util/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/os/executable_path.h"
#include "platform/os/private_folder.h"
#include "src/util/error.h"

namespace pixdoc {
namespace {

// Every byte up to 32 is blank; the unsigned cast keeps UTF-8 bytes from counting as blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The last path component starts after the last "/"; ":" is an ordinary
// character on POSIX, so drive letters play no part.
std::string_view LastComponent(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

char LowerAsciiChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAsciiChar(c);
  return out;
}

std::string TrimBlanks(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string ProgramFolder() {
  std::string exe = os::ExecutablePath();
  std::string folder = FolderOf(exe);
  return folder.empty() ? std::string("./") : folder;
}

std::string StateFolder() {
  std::string program = ProgramFolder();
  std::string why;
  // The program's own folder is used only when it is writable, searchable and passes the
  // platform's folder check.
  if (access(program.c_str(), W_OK | X_OK) == 0 && os::IsFolderSafe(program, why)) return program;
  std::string base;
  // Each candidate must be an absolute path; a relative XDG_STATE_HOME or HOME is skipped and the
  // next source is tried.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.local/state";
  } else if (const passwd* user = getpwuid(getuid());
             user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/' &&
             access(user->pw_dir, W_OK | X_OK) == 0) {
    base = std::string(user->pw_dir) + "/.local/state";
  } else {
    // No home: a folder named after the user id, which EnsureStateFolder
    // refuses when another user made it first.
    return os::UserTempFolder();
  }
  // The base is never empty here, since each branch checked a leading slash; /var/st becomes
  // /var/st/ before the subfolder is added.
  if (base.back() != '/') base += '/';
  return base + "qhsoft/";
}

std::string EnsureStateFolder() {
  const std::string folder = StateFolder();
  // The program folder was already found usable, so only the other choices are created and made
  // private.
  if (folder == ProgramFolder()) return folder;
  std::string why;
  if (!os::EnsurePrivateFolder(folder, why)) {
    throw Error("文件夹创建失败!\r\n" + folder + "," + why);
  }
  return folder;
}

std::string FolderOf(std::string_view path) {
  auto slash = path.rfind('/');
  // A path without a slash has no folder part; otherwise the folder keeps its trailing slash, so
  // "a/b.tif" gives "a/".
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash + 1));
}

std::string FileNameOf(std::string_view path, bool withExtension) {
  std::string name = TrimBlanks(LastComponent(path));
  if (withExtension) return name;
  auto dot = name.rfind('.');
  // Only the last dot splits the name, so "a.tar.gz" loses just ".gz" and ".profile" becomes
  // empty.
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ExtensionOf(std::string_view path, bool withDot) {
  std::string name = FileNameOf(path, true);
  auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return LowerAscii(std::string_view(name).substr(withDot ? dot : dot + 1));
}

std::string ReplaceText(std::string_view text, std::string_view oldText,
                        std::string_view newText, ReplaceOptions options) {
  const bool ignoreCase = options.ignoreCase;
  if (oldText.empty()) return std::string(text);
  // Matching runs on lowered copies while the output is copied from the original at the same
  // offsets, which works because ASCII lowering keeps every length.
  std::string haystack = ignoreCase ? LowerAscii(text) : std::string(text);
  std::string needle = ignoreCase ? LowerAscii(oldText) : std::string(oldText);
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  while (true) {
    size_t hit = haystack.find(needle, from);
    if (hit == std::string::npos) break;
    out.append(text.substr(from, hit - from));
    out.append(newText);
    from = hit + needle.size();
    if (!options.all) break;
  }
  out.append(text.substr(from));
  return out;
}

std::string NormalizeFolder(std::string_view path, FolderEnds ends) {
  std::string text = TrimBlanks(path);
  // Empty input is treated as the root, and a bare root comes back as an empty string.
  if (text.empty()) text = "/";
  if (ends.leading == Separator::Add) {
    if (text.front() != '/') text.insert(text.begin(), '/');
  } else if (text.front() == '/') {
    text.erase(text.begin());
  }
  // Removing the leading slash from "/" empties the text, so it is reset before the trailing step
  // reads back().
  if (text.empty()) text = "/";
  if (ends.trailing == Separator::Add) {
    if (text.back() != '/') text.push_back('/');
  } else if (text.back() == '/') {
    text.pop_back();
  }
  return text == "/" ? std::string() : text;
}

// The leading part is left as it is here, so a path starting "//server/share" keeps both slashes.
std::string NormalizeUncFolder(std::string_view path, Separator trailing) {
  std::string text = TrimBlanks(path);
  if (text.empty()) text = "/";
  if (trailing == Separator::Add) {
    if (text.back() != '/') text.push_back('/');
  } else if (text.back() == '/') {
    text.pop_back();
  }
  return text == "/" ? std::string() : text;
}

}  // namespace pixdoc
