/*
 * Reads back what a run leaves and prepares what it starts from. Saved logs are split on CR LF
 * with their stamps masked. Output trees are walked into sorted maps and sets, so results compare
 * regardless of listing order. PdfChecks keeps the size and time of each PDF it checked across
 * calls, so polling it during a run re-runs qpdf only on new or changed files. The mixed input
 * tree is drawn with ImageMagick's convert.
 */
#include "tests/run/run_outputs.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <system_error>

#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"

namespace pixdoc::testing {

namespace fs = std::filesystem;

std::vector<std::string> LogLines(const fs::path& path) {
  // Matches only a date and time at the very start of a line, followed by one blank; the whole
  // stamp becomes "TS ".
  static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
  std::vector<std::string> lines;
  const std::string text = ReadFile(path);
  // A line ends at CR LF or at the end of the text, and start then skips the two-byte ending. For
  // "a\r\nb" this gives "a", then "b" with start at 5. A text ending in CR LF yields no empty last
  // line.
  for (size_t start = 0; start < text.size();) {
    size_t stop = text.find("\r\n", start);
    if (stop == std::string::npos) stop = text.size();
    lines.push_back(std::regex_replace(text.substr(start, stop - start), stamp, "TS "));
    start = stop + 2;
  }
  return lines;
}

std::string Relative(std::string text, const std::string& folder) {
  // The search resumes four bytes past each hit, the length of "RUN/", so a replacement already
  // made is not searched again.
  for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at + 4)) {
    text.replace(at, folder.size(), "RUN/");
  }
  return text;
}

std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  // The error_code form stops the walk with what was gathered so far instead of throwing, so a
  // missing folder gives an empty tree.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    tree[fs::relative(it->path(), folder).string()] =
        it->is_regular_file() ? ReadFile(it->path()) : std::string("<folder>");
  }
  return tree;
}

std::string Names(const std::map<std::string, std::string>& tree) {
  std::string names;
  for (const auto& [name, bytes] : tree) names += name + " ";
  return names;
}

std::set<std::string> FinalPdfs(const fs::path& folder) {
  std::set<std::string> pdfs;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Names starting with a dot are documents still being written and are left out.
    if (!name.starts_with(".") && it->path().extension() == ".pdf") {
      pdfs.insert(fs::relative(it->path(), folder).string());
    }
  }
  return pdfs;
}

std::vector<std::string> PdfChecks::CheckNew() {
  std::vector<std::string> refused;
  for (const std::string& name : FinalPdfs(folder_)) {
    const fs::path pdf = folder_ / name;
    std::error_code size_ec, time_ec;
    const auto state = std::make_pair(fs::file_size(pdf, size_ec), fs::last_write_time(pdf, time_ec));
    // The size and time are read before qpdf runs. A PDF replaced while it is checked therefore
    // has a different state on the next call and is checked again.
    if (size_ec || time_ec) continue;  // replaced or gone since the listing
    if (auto seen = checked_.find(name); seen != checked_.end() && seen->second == state) continue;
    // The state is stored even when qpdf refuses the PDF, so an unchanged refused PDF is reported
    // only once.
    checked_[name] = state;
    // A PDF that vanished while qpdf read it was renamed or removed by the run, not cut short, so
    // it is not reported.
    if (RunTool({"qpdf", "--check", pdf.string()}).status != 0 && fs::exists(pdf)) {
      refused.push_back(name);
    }
  }
  return refused;
}

pixdoc::os::SpawnOptions PrivateRunOptions(const ScratchFolder& folder) {
  pixdoc::os::SpawnOptions options;
  options.stdoutPath = folder.File("stdout.txt");
  options.stderrPath = folder.File("stderr.txt");
  const std::string root = folder.Path();
  options.extraEnvironment = {"PIXDOC_PDF_DETERMINISTIC=1",     "QHSOFT_HOME=" + root + "qhsoft",
                              "HOME=" + root + "home",          "XDG_STATE_HOME=" + root + "state",
                              "XDG_DATA_HOME=" + root + "data", "TMPDIR=" + root + "tmp"};
  return options;
}

std::vector<std::string> TemporaryFolders(const fs::path& root) {
  std::vector<std::string> left;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory() && it->path().filename().string().starts_with("temp_")) {
      left.push_back(it->path().string());
    }
  }
  return left;
}

std::vector<std::string> SummaryLines(const std::string& out) {
  // The first two blank-free fields are the time stamp; only the summary after them is kept,
  // behind "TS ".
  static const std::regex summary(R"(^\S+ \S+ (处理(完毕|中断)!.*)$)");
  std::vector<std::string> lines;
  std::istringstream text(out);
  std::smatch match;
  for (std::string line; std::getline(text, line);) {
    if (line.starts_with("图像:")) lines.push_back(line);
    if (std::regex_match(line, match, summary)) lines.push_back("TS " + match[1].str());
  }
  return lines;
}

std::string MakeMixedTree(const ScratchFolder& fixture, int copies) {
  const std::string in = fixture.MakeFolder("in");
  auto make = [](std::vector<std::string> args) {
    args.insert(args.begin(), "convert");
    ASSERT_EQ(RunTool(args).status, 0) << args.back();
  };
  // Black-and-white pages go through the JBIG2 encoder, a child process of
  // the conversion; colour pages are JPEG 2000.
  make({"-size", "2480x3508", "xc:white", "-fill", "black", "-draw", "rectangle 50,60 900,500",
        "-draw", "circle 1200,1800 1200,2400", "-monochrome", "-density", "300", "-compress",
        "Group4", fixture.File("page.tif")});
  make({"-size", "600x450", "gradient:red-blue", "-quality", "92", fixture.File("photo.jpg")});
  fs::create_directories(in + "sub");
  // fs::copy_file fails on an existing target by default, so this runs once per fixture folder.
  for (int i = 0; i < copies; ++i) {
    fs::copy_file(fixture.File("page.tif"), in + "scan" + std::to_string(i) + ".tif");
    fs::copy_file(fixture.File("photo.jpg"), in + "sub/photo" + std::to_string(i) + ".jpg");
  }
  // Three frames of different sizes: a three-page PDF.
  make({"-size", "300x200", "xc:white", "-size", "200x300", "gradient:green-yellow", "-size",
        "400x100", "xc:black", "-density", "72", in + "multi.tif"});
  // Unqualified: a tiny JPEG makes a larger PDF.
  make({"-size", "4x4", "xc:red", in + "tiny.jpg"});
  // Failing: not an image.
  WriteFile(in + "broken.jpg", "not an image at all");
  // Two images of one PDF: the later in the list wins.
  fs::copy_file(fixture.File("photo.jpg"), in + "same.jpg");
  make({"-size", "300x300", "xc:white", "-fill", "black", "-draw", "rectangle 20,20 200,200",
        "-monochrome", in + "same.tif"});
  return in;
}

}  // namespace pixdoc::testing
