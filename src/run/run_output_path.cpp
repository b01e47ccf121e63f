/*
 * Maps an image or a folder of the input tree to its PDF in the output tree by putting the output
 * folder in place of the root at the path's start, ignoring ASCII letter case. OutputPdfPath and
 * OutputVolumePath both go through MappedOutputFolder, and PathStaysInside checks by name alone
 * that a path stays below a folder.
 */
#include "src/run/run_output_path.h"

#include <string_view>

#include "platform/os/folder_slash.h"
#include "src/util/paths.h"

namespace pixdoc {
namespace {

std::string MappedOutputFolder(const std::string& imagePath, const std::string& root,
                               const std::string& outputFolder) {
  const std::string folder = FolderOf(imagePath);
  // The prefix is compared lowered, so with root "/In/" the image "/in/1931/a.jpg" has folder
  // "/in/1931/" and maps to outputFolder + "1931/". An empty root never takes this branch.
  if (!root.empty() && folder.size() >= root.size() &&
      LowerAscii(std::string_view(folder).substr(0, root.size())) == LowerAscii(root)) {
    return outputFolder + folder.substr(root.size());
  }
  // An image outside the root (only a caller error can give one): every
  // occurrence of the root is replaced, as the plain text rule says.
  return ReplaceText(folder, root, outputFolder, {.all = true, .ignoreCase = true});
}

}  // namespace

std::string OutputPdfPath(const std::string& imagePath, const std::string& root,
                          const std::string& outputFolder) {
  return MappedOutputFolder(imagePath, root, outputFolder) + FileNameOf(imagePath, false) +
         ".pdf";
}

std::string OutputVolumePath(const std::string& folder, const std::string& root,
                             const std::string& outputFolder) {
  const std::string trimmed = os::WithoutTrailingSlashes(folder);
  const std::string name = FileNameOf(trimmed, true) + ".pdf";
  // The trimmed root no longer begins with the root's full text, so the general mapping cannot
  // place it; it is compared whole here instead.
  if (LowerAscii(folder) == LowerAscii(root)) return outputFolder + name;
  // The trimmed folder's own folder is its parent, so "/in/1931/reg-04/" maps to outputFolder +
  // "1931/" + "reg-04.pdf".
  return MappedOutputFolder(trimmed, root, outputFolder) + name;
}

bool PathStaysInside(const std::string& path, const std::string& folder) {
  // This prefix test is case-sensitive, unlike the mapping above.
  if (folder.empty() || !path.starts_with(folder)) return false;
  std::string_view rest = std::string_view(path).substr(folder.size());
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    // Empty parts from a doubled "/" pass; only "." and ".." are refused, wherever they stand.
    if (part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

}  // namespace pixdoc
