/*
 * Works out, before any conversion, each image's PDF path and two kinds of clash: images sharing
 * one PDF, and PDFs that would land on a source image by path or by device and inode. All source
 * identities are gathered first, so a PDF is checked against every image of the list, not only
 * against the earlier ones.
 */
#include "src/run/run_output_plan.h"

#include <sys/stat.h>

#include <map>
#include <utility>

#include "src/run/run_output_path.h"

namespace pixdoc {
namespace {

using FileId = std::pair<dev_t, ino_t>;

bool Identify(const std::string& path, FileId& id) {
  struct stat info {};
  // A path that stat cannot reach, such as a PDF not yet written, has no identity and matches no
  // source.
  if (::stat(path.c_str(), &info) != 0) return false;
  id = {info.st_dev, info.st_ino};
  return true;
}

}  // namespace

RunOutputPlan PlanRunOutputs(const std::vector<std::string>& files, const std::string& root,
                             const std::string& outputFolder) {
  RunOutputPlan plan;
  const std::set<std::string> sourcePaths(files.begin(), files.end());
  std::set<FileId> sourceIds;
  for (const std::string& file : files) {
    FileId id;
    if (Identify(file, id)) sourceIds.insert(id);
  }
  // PDF path -> the image that last maps there, and its place in the list
  std::map<std::string, std::pair<std::string, int>> lastImageOf;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    const int place = static_cast<int>(i) + 1;
    const std::string pdf = OutputPdfPath(file, root, outputFolder);
    // On a repeat the earlier place is marked replaced and the entry moves to the later image, so
    // for places 1, 3 and 5 of one PDF there are two warnings and replacedLater is {1, 3}.
    auto [entry, first] = lastImageOf.try_emplace(pdf, file, place);
    if (!first) {
      plan.warnings.push_back(kSharedPdfWarning + pdf + " 前者:" + entry->second.first +
                              " 后者:" + file);
      plan.replacedLater.insert(entry->second.second);
      entry->second = {file, place};
    }
    FileId id;
    // stat follows symbolic links, so a PDF path that leads to an image through a link counts as
    // over a source.
    if (sourcePaths.count(pdf) != 0 || (Identify(pdf, id) && sourceIds.count(id) != 0)) {
      plan.pdfsOverSources.insert(pdf);
    }
  }
  return plan;
}

}  // namespace pixdoc
