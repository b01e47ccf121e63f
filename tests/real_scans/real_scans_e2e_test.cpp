// pixdoc-cli over the real-scan corpus (tests/data/real_scans, listed in its
// corpus.tsv): every file on every route of its class. Black-and-white files
// go through JBIG2 and Group 4, colour and grey files through JPEG 2000 and
// JPEG. Each case converts one file and judges the PDF with tools of the
// field: qpdf for the structure and the page count, pdfinfo for the page
// sizes, mutool renders against the source decoded by libtiff's tiff2rgba
// (TIFF) or ImageMagick (everything else).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/outside_tools.h"
#include "tests/support/private_home.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using pixdoc::testing::RunTool;
using pixdoc::testing::ToolResult;

const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";
const std::string kCorpus = std::string(PIXDOC_SOURCE_DIR) + "/tests/data/real_scans/";

// One line of corpus.tsv.
struct ScanFile {
  std::string name;
  int pages = 0;
  int width = 0;   // pixels
  int height = 0;
  int xdpi = 0;    // as the file states it, 96 where it states none
  int ydpi = 0;
  bool bw = false;
  std::string text;  // Tesseract language of the text, "-" for none
};

std::vector<ScanFile> ReadCorpus() {
  std::vector<ScanFile> files;
  std::ifstream in(kCorpus + "corpus.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ScanFile f;
    std::string cls;
    fields >> f.name >> f.pages >> f.width >> f.height >> f.xdpi >> f.ydpi >> cls >> f.text;
    f.bw = cls == "bw";
    files.push_back(f);
  }
  return files;
}

struct Route {
  std::string name;
  bool bw;  // the class of page it takes
  std::vector<std::string> options;
  bool lossless;
  double minPsnr;  // colour routes
};

// JPEG 2000 runs at a rate of 0.2, where what is lost is small enough that
// the comparison judges the decoding and colour handling, not the rate.
const std::vector<Route>& Routes() {
  static const std::vector<Route> routes = {
      {"jbig2", true, {}, false, 0},
      {"g4", true, {"--bw-g4"}, true, 0},
      {"jpeg2000", false, {"--colour-factor", "200"}, false, 32.0},
      {"jpeg", false, {"--colour-jpeg"}, false, 25.0},
  };
  return routes;
}

struct Case {
  ScanFile file;
  Route route;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const ScanFile& f : ReadCorpus())
    for (const Route& r : Routes())
      if (r.bw == f.bw) cases.push_back({f, r});
  return cases;
}

// Named in gtest's messages by file and route.
void PrintTo(const Case& c, std::ostream* os) { *os << c.file.name << " on " << c.route.name; }

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.file.name + "_" + info.param.route.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

bool IsTiff(const std::string& name) {
  const std::string ext = fs::path(name).extension().string();
  return ext == ".tif" || ext == ".tiff";
}

// The pixels of a decoded picture, 8 bits a sample, 1 (grey) or 3 (RGB)
// samples a pixel, rows top to bottom.
using Pixels = std::string;

int Sample(const Pixels& p, size_t at) { return static_cast<unsigned char>(p[at]); }

// ImageMagick's raw output of `image` (a file, with [frame] where needed).
Pixels RawPixels(const std::string& image, bool grey) {
  const ToolResult r = RunTool({"convert", image, "-alpha", "off", "-depth", "8",
                                (grey ? "gray:-" : "rgb:-")});
  EXPECT_EQ(r.status, 0) << "convert " << image << ": " << r.err;
  return r.out;
}

class RealScan : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pixdoc-cli is not built";
    PIXDOC_REQUIRE_TOOLS("qpdf", "pdfinfo", "mutool", "convert", "identify", "tiffinfo",
                         "tiff2rgba");
    home_.emplace(scratch_.File("private"));
  }
  void TearDown() override { home_.reset(); }

  const ScanFile& File() const { return GetParam().file; }
  const Route& Way() const { return GetParam().route; }

  // Converts the file alone on the route; the path of its PDF, or nothing
  // when the run failed.
  std::optional<std::string> Convert() {
    const std::string in = scratch_.MakeFolder("in");
    fs::copy_file(kCorpus + File().name, in + File().name);
    std::vector<std::string> argv = {kCli, "convert", in + File().name, scratch_.File("out"),
                                     "--log-dir", scratch_.File("logs"), "-q", "-j", "1"};
    argv.insert(argv.end(), Way().options.begin(), Way().options.end());
    const ToolResult r = RunTool(argv);
    // 1 only says the PDF is larger than its image.
    EXPECT_TRUE(r.status == 0 || r.status == 1) << "exit " << r.status << "\n" << r.out << r.err;
    const std::string pdf = scratch_.File("out/" + fs::path(File().name).stem().string() + ".pdf");
    if (!fs::exists(pdf)) {
      ADD_FAILURE() << "no PDF for " << File().name << "\n" << r.out << r.err;
      return std::nullopt;
    }
    return pdf;
  }

  // The source's frame, decoded by a reader of the field: libtiff's RGBA
  // interface for TIFF (it also reads old-style JPEG), ImageMagick for the rest.
  Pixels SourcePixels(int frame, bool grey) {
    std::string image = kCorpus + File().name;
    if (IsTiff(File().name)) {
      const std::string rgba = scratch_.File("source_rgba.tif");
      if (!fs::exists(rgba)) {
        const ToolResult r = RunTool({"tiff2rgba", "-c", "none", image, rgba});
        EXPECT_EQ(r.status, 0) << "tiff2rgba: " << r.err;
      }
      image = rgba;
    }
    return RawPixels(image + "[" + std::to_string(frame) + "]", grey);
  }

  // mutool's render of one page onto exactly the source's pixel grid.
  Pixels RenderedPixels(const std::string& pdf, int page, bool grey) {
    const std::string out = scratch_.File("page" + std::to_string(page) + (grey ? ".pgm" : ".ppm"));
    std::vector<std::string> argv = {"mutool", "draw", "-q", "-c", grey ? "gray" : "rgb",
                                     "-w", std::to_string(File().width), "-h",
                                     std::to_string(File().height), "-f", "-o", out};
    if (grey) {
      argv.push_back("-A");
      argv.push_back("0");
    }
    argv.push_back(pdf);
    argv.push_back(std::to_string(page));
    const ToolResult r = RunTool(argv);
    EXPECT_EQ(r.status, 0) << "mutool draw: " << r.err;
    return RawPixels(out, grey);
  }

  std::optional<pixdoc::testing::PrivateHome> home_;
  pixdoc::testing::ScratchFolder scratch_;
};

// Page sizes in points of every page, as pdfinfo reads the media boxes.
std::vector<std::pair<double, double>> PageSizes(const std::string& pdf, int pages) {
  const ToolResult r = RunTool({"pdfinfo", "-f", "1", "-l", std::to_string(pages), pdf});
  EXPECT_EQ(r.status, 0) << r.err;
  static const std::regex size(R"(Page +\d+ size: +([0-9.]+) x ([0-9.]+) pts)");
  std::vector<std::pair<double, double>> sizes;
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), size), end; it != end; ++it)
    sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  return sizes;
}

// The frames of an image as a reader of the field counts them: tiffinfo's
// directories for TIFF (ImageMagick gives up on some old-style JPEG files),
// ImageMagick's frames for the rest.
int FramesOf(const std::string& image) {
  if (IsTiff(image)) {
    const ToolResult r = RunTool({"tiffinfo", image});
    int directories = 0;
    for (size_t at = r.out.find("TIFF Directory"); at != std::string::npos;
         at = r.out.find("TIFF Directory", at + 1))
      ++directories;
    return directories;
  }
  const ToolResult r = RunTool({"identify", "-format", "x", image});
  EXPECT_EQ(r.status, 0) << r.err;
  return static_cast<int>(r.out.size());
}

// A PDF that qpdf finds sound, with one page per frame, each sized from the
// frame's pixels and its own resolution along each axis (points = pixels *
// 72 / dpi), so that a fax at 204 x 98 or 204 x 196 dpi keeps its shape.
TEST_P(RealScan, PagesAndProportions) {
  const std::optional<std::string> pdf = Convert();
  if (!pdf) return;
  const ToolResult check = RunTool({"qpdf", "--check", *pdf});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  ASSERT_EQ(FramesOf(kCorpus + File().name), File().pages) << "corpus.tsv disagrees with the file";
  const ToolResult count = RunTool({"qpdf", "--show-npages", *pdf});
  EXPECT_EQ(std::atoi(count.out.c_str()), File().pages) << count.err;

  const double width = File().width * 72.0 / File().xdpi;
  const double height = File().height * 72.0 / File().ydpi;
  const auto sizes = PageSizes(*pdf, File().pages);
  ASSERT_EQ(static_cast<int>(sizes.size()), File().pages);
  for (size_t i = 0; i < sizes.size(); ++i) {
    // Within a point: a page may be rounded to whole points.
    EXPECT_NEAR(sizes[i].first, width, 1.0) << "page " << i + 1 << " width";
    EXPECT_NEAR(sizes[i].second, height, 1.0) << "page " << i + 1 << " height";
  }
}

// Every page, rendered onto the source's pixel grid, shows the source's
// pixels: Group 4 keeps them all (a few pixels may move by one where the
// renderer rounds an edge); JBIG2 may draw a letter with the shape of a like one, so
// a few pixels differ; JPEG 2000 and JPEG lose detail within a PSNR bound.
TEST_P(RealScan, RenderMatchesSource) {
  const std::optional<std::string> pdf = Convert();
  if (!pdf) return;
  const int w = File().width;
  const int h = File().height;
  for (int page = 1; page <= File().pages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const Pixels source = SourcePixels(page - 1, File().bw);
    const Pixels render = RenderedPixels(*pdf, page, File().bw);
    const size_t samples = static_cast<size_t>(w) * h * (File().bw ? 1 : 3);
    ASSERT_EQ(source.size(), samples);
    ASSERT_EQ(render.size(), samples);
    if (File().bw) {
      size_t differing = 0;
      size_t unexplained = 0;  // differs from every source pixel around it
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const size_t at = static_cast<size_t>(y) * w + x;
          const bool dark = Sample(render, at) < 128;
          if (dark == (Sample(source, at) < 128)) continue;
          ++differing;
          bool near = false;
          for (int dy = -1; dy <= 1 && !near; ++dy)
            for (int dx = -1; dx <= 1 && !near; ++dx) {
              const int nx = x + dx, ny = y + dy;
              if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
              near = (Sample(source, static_cast<size_t>(ny) * w + nx) < 128) == dark;
            }
          if (!near) ++unexplained;
        }
      }
      if (Way().lossless) {
        EXPECT_EQ(unexplained, 0u) << differing << " pixels differ";
        EXPECT_LE(differing, samples / 100) << "more than 1 % of the pixels moved";
      } else {
        EXPECT_LE(differing, samples / 50) << "more than 2 % of the pixels differ";
      }
    } else {
      double squares = 0;
      for (size_t i = 0; i < samples; ++i) {
        const double d = Sample(source, i) - Sample(render, i);
        squares += d * d;
      }
      const double mse = squares / samples;
      const double psnr = mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
      EXPECT_GE(psnr, Way().minPsnr);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, RealScan, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
