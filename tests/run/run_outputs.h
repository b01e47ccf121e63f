// What the end-to-end run tests read back from a run: its saved logs, the
// output tree, leftover temporary folders, the summary it printed; and the
// mixed tree of images the parallel and shard tests convert.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace pixdoc::testing {

// Lines of a saved log (CR LF ended) with their time stamps masked as "TS ".
[[nodiscard]] std::vector<std::string> LogLines(const std::filesystem::path& path);

// The text with every mention of `folder` replaced by "RUN/", so runs in
// different folders compare.
[[nodiscard]] std::string Relative(std::string text, const std::string& folder);

// Every entry below `folder` by relative name; files with their bytes,
// folders as "<folder>".
[[nodiscard]] std::map<std::string, std::string> Tree(const std::filesystem::path& folder);

// The names of a tree, blank-separated, for failure messages.
[[nodiscard]] std::string Names(const std::map<std::string, std::string>& tree);

// Folders named "temp_*" (the programs' temporary folders) below `root`.
[[nodiscard]] std::vector<std::string> TemporaryFolders(const std::filesystem::path& root);

// The lines of standard output that sum a run up: the counts, and the
// summary with its time stamp masked.
[[nodiscard]] std::vector<std::string> SummaryLines(const std::string& out);

// Writes into fixture's folder "in/" a tree of every kind of image: `copies`
// A4 Group 4 pages (JBIG2 through the encoder) and colour JPEGs below
// "sub/", a three-frame TIFF, a tiny JPEG (unqualified), a file that is not
// an image (failing), and two images of one PDF ("same.jpg", "same.tif").
// Returns the folder; ImageMagick must be there.
std::string MakeMixedTree(const ScratchFolder& fixture, int copies);

}  // namespace pixdoc::testing
