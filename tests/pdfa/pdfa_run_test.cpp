// Whole runs of pixdoc-cli with --pdfa: every page route (JBIG2, Group 4,
// JPEG 2000 colour and grey, JPEG, a multi-page TIFF mixing them) gives PDFs
// that the independent checker and qpdf accept at the level asked for; a
// PDF/A-1b run that would write JPEG 2000 is refused before any image.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/imaging/fixture_images.h"
#include "tests/support/outside_tools.h"
#include "tests/support/private_home.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/tiff_writer.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;
using testing::RunTool;
using testing::ToolResult;

const std::string kCli = std::string(PIXDOC_BIN_DIR) + "/pixdoc-cli";
const std::string kChecker = std::string(PIXDOC_SOURCE_DIR) + "/tests/pdfa/pdfa_check.py";
const char kPython[] = "/usr/bin/python3";

class PdfARun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pixdoc-cli is not built";
    PIXDOC_REQUIRE_TOOLS("qpdf", "pdfimages");
    home_.emplace(scratch_.File("private"));
    in_ = scratch_.MakeFolder("in");
    using testing::GeneratedPage;
    testing::WriteTiff(in_ + "bw.tif", {GeneratedPage(1, 1, 320, 240, 300)});
    testing::WriteTiff(in_ + "colour.tif", {GeneratedPage(8, 3, 200, 150, 150)});
    testing::WriteTiff(in_ + "grey.tif", {GeneratedPage(8, 1, 200, 150, 150)});
    testing::WriteTiff(in_ + "mixed.tif", {GeneratedPage(1, 1, 320, 240, 300),
                                           GeneratedPage(8, 3, 200, 150, 150),
                                           GeneratedPage(8, 1, 200, 150, 150)});
  }
  void TearDown() override { home_.reset(); }

  // Converts the input folder into `out` with the options; the CLI's result.
  ToolResult Run(const std::string& out, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {kCli,       "convert", in_, scratch_.File(out),
                                     "--log-dir", scratch_.File("logs"), "-q", "-j", "1"};
    argv.insert(argv.end(), options.begin(), options.end());
    return RunTool(argv);
  }

  testing::ScratchFolder scratch_;
  std::optional<testing::PrivateHome> home_;
  std::string in_;
};

TEST_F(PdfARun, EveryRouteMeetsTheLevelAskedFor) {
  struct Case {
    const char* level;
    std::vector<std::string> options;
    const char* imageKind;  // what pdfimages must find on the colour page
  };
  const Case cases[] = {
      {"2u", {"--pdfa", "2u"}, "jpx"},
      {"2u", {"--pdfa", "2u", "--bw-g4", "--colour-jpeg"}, "jpeg"},
      {"2b", {"--pdfa", "2b"}, "jpx"},
      // Workers, each writing its own PDFs with the one profile unpacked before them.
      {"2u", {"--pdfa", "2u", "-j", "2"}, "jpx"},
      {"2u", {"--pdfa", "2u", "--colour-mrc"}, "jpx"},
      {"1b", {"--pdfa", "1b", "--colour-jpeg"}, "jpeg"},
      {"1b", {"--pdfa", "1b", "--colour-jpeg", "--bw-g4"}, "jpeg"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string out = "out" + std::to_string(n++);
    SCOPED_TRACE(out + " --pdfa " + c.level);
    const ToolResult run = Run(out, c.options);
    // 1 only says some PDF is larger than its image.
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.out << run.err;
    for (const char* name : {"bw", "colour", "grey", "mixed"}) {
      const std::string pdf = scratch_.File(out + "/" + name + ".pdf");
      ASSERT_TRUE(fs::exists(pdf)) << name << "\n" << run.out << run.err;
      const ToolResult checked = RunTool({kPython, kChecker, pdf, "--expect", c.level});
      EXPECT_EQ(checked.status, 0) << name << "\n" << checked.out << checked.err;
      const ToolResult qpdf = RunTool({"qpdf", "--check", pdf});
      EXPECT_EQ(qpdf.status, 0) << name << "\n" << qpdf.out << qpdf.err;
    }
    const ToolResult images = RunTool({"pdfimages", "-list", scratch_.File(out + "/colour.pdf")});
    EXPECT_NE(images.out.find(c.imageKind), std::string::npos) << images.out;
  }
}

TEST_F(PdfARun, APdfA1RunWithJpeg2000PagesIsRefusedBeforeAnyImage) {
  // Layered pages keep their paper as JPEG 2000 even beside --colour-jpeg.
  const std::vector<std::vector<std::string>> refused{
      {"--pdfa", "1b"}, {"--pdfa", "1b", "--colour-jpeg", "--colour-mrc"}};
  for (const auto& options : refused) {
    const ToolResult run = Run("refused", options);
    EXPECT_NE(run.status, 0);
    EXPECT_NE((run.out + run.err).find("PDF/A-1b不能包含JPEG 2000图像"), std::string::npos)
        << run.out << run.err;
    EXPECT_FALSE(fs::exists(scratch_.File("refused/bw.pdf")));
  }
}

TEST_F(PdfARun, AnUnknownLevelIsAUsageError) {
  const ToolResult run = Run("unknown", {"--pdfa", "3b"});
  EXPECT_EQ(run.status, 64) << run.out << run.err;  // EX_USAGE
  EXPECT_NE(run.err.find("--pdfa takes 2u, 2b or 1b, not \"3b\""), std::string::npos) << run.err;
}

}  // namespace
}  // namespace pixdoc
