#include "run/run_output_plan.h"

#include <sys/stat.h>

#include <map>
#include <utility>

#include "run/run_output_path.h"

namespace pixdoc {
namespace {

using FileId = std::pair<dev_t, ino_t>;

bool Identify(const std::string& path, FileId& id) {
  struct stat info {};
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
  std::map<std::string, std::string> lastImageOf;  // PDF path -> the image that last maps there
  for (const std::string& file : files) {
    const std::string pdf = OutputPdfPath(file, root, outputFolder);
    auto [entry, first] = lastImageOf.try_emplace(pdf, file);
    if (!first) {
      plan.warnings.push_back(kSharedPdfWarning + pdf + " 前者:" + entry->second + " 后者:" +
                              file);
      entry->second = file;
    }
    FileId id;
    if (sourcePaths.count(pdf) != 0 || (Identify(pdf, id) && sourceIds.count(id) != 0)) {
      plan.pdfsOverSources.insert(pdf);
    }
  }
  return plan;
}

}  // namespace pixdoc
