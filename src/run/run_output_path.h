// Where a run writes the PDF of an image: the output tree mirrors the input
// tree below the run's root folder.
#pragma once

#include <string>

namespace pixdoc {

// The image's folder with the root replaced by the output folder (letter case
// ignored), + the image's name without its last extension + ".pdf". Only the
// root at the start of the folder is replaced: a deeper folder that happens
// to repeat the root's text keeps its name, so two different images never
// share one PDF through that.
std::string OutputPdfPath(const std::string& imagePath, const std::string& root,
                          const std::string& outputFolder);

// The PDF of all the images of `folder` (ending with "/"): named after the
// folder and placed where the folder itself is mirrored, beside the PDFs of
// its parent's images (IN/1931/reg-04/ gives OUT/1931/reg-04.pdf); the root
// gives outputFolder + the root's own name + ".pdf".
std::string OutputVolumePath(const std::string& folder, const std::string& root,
                             const std::string& outputFolder);

// True when `path` lies below `folder` (ending with "/") by name: it starts
// with the folder, and no part of the rest is "." or "..".
[[nodiscard]] bool PathStaysInside(const std::string& path, const std::string& folder);

}  // namespace pixdoc
