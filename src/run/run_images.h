// The images of a run, collected the same way for a run on one machine (the
// window's and the command line's) and for the plan of a run spread over
// shards: one image, or every file under the input folder that the mask list
// accepts, in the order of the folder search, without the files a run keeps
// in its output folder.
#pragma once

#include <string>

#include "src/run/run_results.h"
#include "src/util/dir_search.h"

namespace pixdoc {

struct RunImageSearch {
  bool single = false;
  std::string inputPath;     // the image, or the folder ending with "/"
  std::string outputFolder;  // ending with "/"
  std::string masks;         // the mask list of a folder run, trimmed
  // Nothing below this folder is an image of the run (a plan's run folder);
  // empty: none.
  std::string excludedFolder;
  // Show the search's progress (progress.h).
  bool showProgress = false;
};

struct RunImages {
  StringList files;
  UnreadableFolders unreadable;
  // False when the search was cut short (os::IsTerminating): the list is
  // then only part of the tree.
  bool complete = true;
};

[[nodiscard]] RunImages CollectRunImages(const RunImageSearch& search);

// The folder of a run's PDF paths: the image's folder for a single image,
// else the input folder.
[[nodiscard]] std::string RunRootFolder(bool single, const std::string& inputPath);

}  // namespace pixdoc
