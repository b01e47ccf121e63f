// What a run's file list means for its PDFs, known before the first image is
// converted: images that share one PDF, and PDF paths that would replace an
// image of the run.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace pixdoc {

// Warning of two images of a run whose PDFs have one path (a.jpg and a.tif;
// or " a.jpg" and "a.jpg", since file names are trimmed): the later image's
// PDF replaces the earlier one's. Followed by the PDF path, " 前者:" and the
// earlier image, " 后者:" and the later image.
inline constexpr const char* kSharedPdfWarning = "警告:两个图像对应同一个PDF文件,后者替换前者!";

struct RunOutputPlan {
  // One kSharedPdfWarning line for each image whose PDF an earlier image of
  // the list maps to, naming the image it replaces, in the order of the list.
  std::vector<std::string> warnings;
  // PDF paths that name an image of the run (the same path, or the same file
  // through a link): writing one would replace a source.
  std::set<std::string> pdfsOverSources;
  // Places in the list (1-based) of images whose PDF a later image of the
  // list replaces.
  std::set<int> replacedLater;
};

// files: the run's images in the order they are converted; root and
// outputFolder as OutputPdfPath takes them.
[[nodiscard]] RunOutputPlan PlanRunOutputs(const std::vector<std::string>& files,
                                           const std::string& root,
                                           const std::string& outputFolder);

}  // namespace pixdoc
