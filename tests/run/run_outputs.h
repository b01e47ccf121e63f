// What the end-to-end run tests read back from a run: its saved logs, the
// output tree, its PDFs checked while it writes them, leftover temporary
// folders, the summary it printed; the private folders a run is started
// with; and the mixed tree of images the parallel and shard tests convert.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/child_process.h"
#include "tests/support/scratch_folder.h"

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

// The PDFs below `folder` under their final names, relative to it (a hidden
// name is a document still being written).
[[nodiscard]] std::set<std::string> FinalPdfs(const std::filesystem::path& folder);

// qpdf --check on the final PDFs below a folder while a run writes them. A
// PDF is checked again only when its size or time changed; one that qpdf
// refuses and that is still there is a cut PDF under a final name.
class PdfChecks {
 public:
  explicit PdfChecks(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // Checks the new and changed PDFs; returns those qpdf refused.
  [[nodiscard]] std::vector<std::string> CheckNew();

 private:
  std::filesystem::path folder_;
  std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> checked_;
};

// Options for starting a program whose run lives in `folder`: standard
// output and error go to stdout.txt and stderr.txt there, and the deployment
// root, home, state, data and temporary folders lie inside it; PDFs are
// written deterministically, so that runs compare byte for byte.
[[nodiscard]] pixdoc::os::SpawnOptions PrivateRunOptions(const ScratchFolder& folder);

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
