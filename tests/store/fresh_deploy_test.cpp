// A program carrying the helpers, alone in an empty folder, with an empty
// deployment root: it deploys both helpers and they work.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/imaging/pix_ptr.h"
#include "platform/os/child_process.h"
#include "src/store/stored_payloads.h"
#include "tests/store/store_fixture.h"
#include "tests/support/outside_tools.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;

using imaging::PixPtr;

// Result of one child run: exitCode stays -1 when the child could not be started, and err then
// holds the start error instead of the child's stderr.
struct ProbeRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class FreshDeployTest : public ::testing::Test {
 protected:
  // Each test gets its own program, home, in and out folders next to the scratch path, and a copy
  // of the probe named by PIXDOC_TEST_PROBE, so the program folder starts with the probe alone.
  void SetUp() override {
    scratch_ = fs::path(folder_.Path()).parent_path();
    for (const char* sub : {"program", "home", "in", "out"}) fs::create_directory(scratch_ / sub);
    probe_ = scratch_ / "program" / "fresh_deploy_probe";
    fs::copy_file(PIXDOC_TEST_PROBE, probe_);
  }

  ProbeRun RunProbe(const std::vector<std::string>& args) { return RunProgram(probe_, args); }

  // Runs a program with stdout and stderr sent to files, then reads both files back after the
  // child has finished.
  ProbeRun RunProgram(const fs::path& program, const std::vector<std::string>& args) {
    os::SpawnOptions options;
    options.stdoutPath = (scratch_ / "probe.out").string();
    options.stderrPath = (scratch_ / "probe.err").string();
    // The home folder is the deployment root the helpers should land in; the expected paths below
    // are built from it.
    options.extraEnvironment = {"QHSOFT_HOME=" + (scratch_ / "home").string()};
    os::ChildProcess child;
    std::string error;
    ProbeRun run;
    if (!child.Start(program.string(), args, options, error)) {
      run.err = error;
      return run;
    }
    // The output files are read only after this wait returns, so they hold what the child wrote.
    child.WaitFor(-1);
    run.exitCode = child.ExitCode();
    run.out = testing::ReadFile(scratch_ / "probe.out");
    run.err = testing::ReadFile(scratch_ / "probe.err");
    return run;
  }

  testing::ScratchFolder folder_;
  fs::path scratch_;
  fs::path probe_;
};

TEST_F(FreshDeployTest, DeploysBothHelpersAndEncodesWithThem) {
  const ProbeRun deploy = RunProbe({"deploy"});
  ASSERT_EQ(deploy.exitCode, 0) << deploy.err;
  const fs::path home = scratch_ / "home";
  // The probe prints the encoder path, then the library path, each on its own line, so the order
  // and the trailing newline both count.
  EXPECT_EQ(deploy.out,
            (home / "jbig2/jbig2").string() + "\n" + (home / "pdflib/pdflib.so").string() + "\n");
  // The encoder must be runnable after deployment, so the owner execute bit has to be set.
  EXPECT_NE(fs::status(home / "jbig2/jbig2").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  // The program's folder holds the program alone: nothing was copied beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch_ / "program"), fs::directory_iterator()),
            1);

  // Only the second half needs jbig2dec, so the deployment checks above still run when it is
  // absent.
  PIXDOC_REQUIRE_TOOLS("jbig2dec");
  PixPtr page(pixCreate(300, 200, 1));
  // Twelve 15x30 blocks at x = 10 + 23i, with rows y = 20, 70 and 120 chosen by i % 3; for i = 11
  // the block spans x 263 to 278, inside the 300-pixel width.
  for (int i = 0; i < 12; ++i)
    pixRasterop(page.get(), 10 + 23 * i, 20 + (i % 3) * 50, 15, 30, PIX_SET, nullptr, 0, 0);
  pixRasterop(page.get(), 5, 180, 290, 3, PIX_SET, nullptr, 0, 0);
  const std::string input = (scratch_ / "in/page.tif").string();
  ASSERT_EQ(pixWrite(input.c_str(), page.get(), IFF_TIFF_G4), 0);
  const std::string output = (scratch_ / "out/page.jb2").string();
  // The encoding runs in the child, through the helper it deployed itself.
  const ProbeRun encode = RunProbe({"jbig2", input, output});
  ASSERT_EQ(encode.exitCode, 0) << encode.err;

  const std::string decoded = (scratch_ / "out/page.pbm").string();
  // Decoding with an outside tool and then comparing pixels checks that the round trip is
  // lossless; pixEqual sets same to nonzero only when both images match.
  ASSERT_EQ(testing::RunTool({"jbig2dec", "-q", "-t", "pbm", "-o", decoded, output}).status, 0);
  PixPtr result(pixRead(decoded.c_str()));
  ASSERT_TRUE(result);
  l_int32 same = 0;
  pixEqual(result.get(), page.get(), &same);
  EXPECT_TRUE(same) << "decoded page differs from the source";
}

TEST_F(FreshDeployTest, ConvertsBilevelAndColourPages) {
  PIXDOC_REQUIRE_TOOLS("pdfimages", "qpdf");
  PixPtr bilevel(pixCreate(200, 100, 1));
  pixRasterop(bilevel.get(), 20, 20, 60, 40, PIX_SET, nullptr, 0, 0);
  PixPtr colour(pixCreate(120, 80, 32));
  pixSetAllArbitrary(colour.get(), 0x3070b000);
  const struct {
    const char* name;
    PIX* pix;
    int format;
    const char* encoding;
  } cases[] = {
      {"bw.tif", bilevel.get(), IFF_TIFF_G4, "jbig2"},
      {"colour.png", colour.get(), IFF_PNG, "jpx"},
  };
  // Each case writes its source file, converts it in a separate child, and checks that the PDF
  // passes qpdf's check and that pdfimages lists the expected image encoding.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = (scratch_ / "in" / c.name).string();
    ASSERT_EQ(pixWrite(input.c_str(), c.pix, c.format), 0);
    const std::string pdf = (scratch_ / "out" / (std::string(c.name) + ".pdf")).string();
    const ProbeRun convert = RunProbe({"convert", input, pdf});
    ASSERT_EQ(convert.exitCode, 0) << convert.err;
    EXPECT_EQ(testing::RunTool({"qpdf", "--check", pdf}).status, 0);
    const testing::ToolResult list = testing::RunTool({"pdfimages", "-list", pdf});
    ASSERT_EQ(list.status, 0);
    EXPECT_NE(list.out.find(c.encoding), std::string::npos) << list.out;
  }
}

// The command-line program, alone in an empty folder, converts a folder with
// a black-and-white and a colour page.
TEST_F(FreshDeployTest, CommandLineProgramConvertsOnAFreshAccount) {
  // Removing the probe leaves the command-line program alone in the program folder, which the loop
  // at the end checks.
  PIXDOC_REQUIRE_TOOLS("pdfimages", "qpdf");
  const fs::path cli = scratch_ / "program" / "pixdoc-cli";
  fs::remove(probe_);
  fs::copy_file(PIXDOC_TEST_CLI, cli);
  // Uncompressed sources, so that both PDFs are qualified and the exit
  // status says "all converted and qualified".
  PixPtr bilevel(pixCreate(800, 600, 1));
  pixRasterop(bilevel.get(), 20, 20, 60, 40, PIX_SET, nullptr, 0, 0);
  PixPtr colour(pixCreate(400, 300, 32));
  pixSetAllArbitrary(colour.get(), 0x3070b000);
  ASSERT_EQ(pixWrite((scratch_ / "in/bw.tif").c_str(), bilevel.get(), IFF_TIFF), 0);
  ASSERT_EQ(pixWrite((scratch_ / "in/colour.tif").c_str(), colour.get(), IFF_TIFF), 0);

  // The whole in folder is converted, with only *.tif files matched and logs written outside the
  // program folder.
  const ProbeRun run = RunProgram(cli, {"convert", (scratch_ / "in").string(),
                                        (scratch_ / "out").string(), "--masks", "*.tif",
                                        "--log-dir", (scratch_ / "logs").string(), "-q"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // The command-line program deploys both helpers into the same home folder the probe uses.
  EXPECT_TRUE(fs::exists(scratch_ / "home/jbig2/jbig2"));
  EXPECT_TRUE(fs::exists(scratch_ / "home/pdflib/pdflib.so"));
  for (const auto& [pdf, encoding] : {std::pair{"bw.pdf", "jbig2"}, std::pair{"colour.pdf", "jpx"}}) {
    SCOPED_TRACE(pdf);
    const std::string path = (scratch_ / "out" / pdf).string();
    ASSERT_TRUE(fs::exists(path)) << run.out << run.err;
    EXPECT_EQ(testing::RunTool({"qpdf", "--check", path}).status, 0);
    const testing::ToolResult list = testing::RunTool({"pdfimages", "-list", path});
    ASSERT_EQ(list.status, 0);
    EXPECT_NE(list.out.find(encoding), std::string::npos) << list.out;
  }
  // Nothing beside the program but what it leaves after a run of its own.
  for (const auto& entry : fs::directory_iterator(scratch_ / "program")) {
    const std::string name = entry.path().filename().string();
    // Entries named temp_ are allowed; any other name beside the program fails the test.
    EXPECT_TRUE(name == "pixdoc-cli" || name.starts_with("temp_")) << name;
  }
}

}  // namespace
}  // namespace pixdoc
