// One PDF per folder (--pdf-per-folder): a run's images grouped into the
// volumes that are its units, and what the volumes' PDFs mean before the
// first is made. A run on one machine and a cluster plan group alike, so
// both number the volumes and warn of them the same way.
#pragma once

#include <string>
#include <vector>

#include "src/run/run_output_plan.h"

namespace pixdoc {

struct RunVolumes {
  // The folders that hold images, in the order of their first image, each
  // without its closing "/".
  std::vector<std::string> folders;
  // sources[v]: the images of folders[v], in the run's order.
  std::vector<std::vector<std::string>> sources;
};

// files: the run's images in the order they are converted.
[[nodiscard]] RunVolumes GroupIntoVolumes(const std::vector<std::string>& files);

// The folder (as RunVolumes names it) of the volume that holds `file`.
[[nodiscard]] std::string VolumeFolderOf(const std::string& file);

// The PDF of a volume's folder (as RunVolumes names it).
[[nodiscard]] std::string VolumePdfPath(const std::string& folder, const std::string& root,
                                        const std::string& outputFolder);

// As PlanRunOutputs, for the volumes' PDFs: two folders of one PDF (the
// input folder and a folder of its name in it) are warned of, the later
// wins (replacedLater holds volume numbers, 1-based); a volume's PDF that
// is an image of the run is never written.
[[nodiscard]] RunOutputPlan PlanVolumeOutputs(const RunVolumes& volumes, const std::string& root,
                                              const std::string& outputFolder);

}  // namespace pixdoc
