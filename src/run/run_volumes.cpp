/*
 * Groups a run's images by the folder that holds them and plans one PDF per folder. VolumeFolderOf
 * gives the grouping key, VolumePdfPath adds back the slash that OutputVolumePath expects, and
 * PlanVolumeOutputs warns when two folders map to one PDF.
 */
#include "src/run/run_volumes.h"

#include <map>
#include <set>

#include "platform/os/folder_slash.h"
#include "src/run/run_output_path.h"
#include "src/util/paths.h"

namespace pixdoc {

std::string VolumeFolderOf(const std::string& file) {
  return os::WithoutTrailingSlashes(FolderOf(file));
}

RunVolumes GroupIntoVolumes(const std::vector<std::string>& files) {
  RunVolumes volumes;
  std::map<std::string, size_t> unitOf;
  for (const std::string& file : files) {
    const std::string folder = VolumeFolderOf(file);
    // emplace keeps the index from a folder's first appearance, so interleaved images still
    // gather: a/1, b/1, a/2 gives folders {a, b} and sources {{a/1, a/2}, {b/1}}.
    const auto [it, added] = unitOf.emplace(folder, volumes.folders.size());
    if (added) {
      volumes.folders.push_back(folder);
      volumes.sources.emplace_back();
    }
    volumes.sources[it->second].push_back(file);
  }
  return volumes;
}

std::string VolumePdfPath(const std::string& folder, const std::string& root,
                          const std::string& outputFolder) {
  return OutputVolumePath(folder + "/", root, outputFolder);
}

RunOutputPlan PlanVolumeOutputs(const RunVolumes& volumes, const std::string& root,
                                const std::string& outputFolder) {
  RunOutputPlan plan;
  std::set<std::string> sources;
  for (const std::vector<std::string>& volume : volumes.sources) {
    sources.insert(volume.begin(), volume.end());
  }
  std::map<std::string, int> firstOf;
  for (size_t v = 0; v < volumes.folders.size(); ++v) {
    const int index = static_cast<int>(v) + 1;
    const std::string pdf = VolumePdfPath(volumes.folders[v], root, outputFolder);
    // This is a comparison of path text only, with no stat, so a link to an image is not caught
    // here as it is in PlanRunOutputs.
    if (sources.count(pdf) != 0) plan.pdfsOverSources.insert(pdf);
    const auto [it, added] = firstOf.emplace(pdf, index);
    if (!added) {
      // it->second is a 1-based volume number, so subtracting 1 gives the earlier folder's index.
      // Moving the entry on to this volume makes a third clash name this one.
      plan.warnings.push_back(std::string(kSharedPdfWarning) + pdf + " 前者:" +
                              volumes.folders[static_cast<size_t>(it->second - 1)] +
                              " 后者:" + volumes.folders[v]);
      plan.replacedLater.insert(it->second);
      it->second = index;
    }
  }
  return plan;
}

}  // namespace pixdoc
