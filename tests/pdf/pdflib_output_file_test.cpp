// The output file: a PDF appears under its name only when complete, an
// earlier PDF of that name survives every failure, nothing temporary stays
// behind, and the output is never read as one of its own images.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "helpers/pdflib/pdflib.h"
#include "tests/pdf/pdf_test_support.h"
#include "tests/support/small_disk.h"

namespace pdftest {
namespace {

namespace fs = std::filesystem;

// Stands for a PDF left by an earlier run; the tests compare the output against it byte for byte,
// so any write to the output, even a partial one, shows up.
const char kEarlier[] = "%PDF-1.4 an earlier run's PDF\n";

// Lists only the folder's direct entries. Comparing the set taken before a run with the one after
// shows a leftover temporary file, whatever order the directory gives.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Noise that Flate cannot shrink, in a TIFF that the library codes again:
// its data stays in the library's write buffer until the document ends.
void WriteNoiseTiff(const std::string& path, int side) {
  Raster noise;
  noise.width = noise.height = side;
  noise.channels = 3;
  noise.data.resize(size_t(side) * side * 3);
  // The fixed seed gives the same bytes on every run, so the image data is the same size each
  // time.
  std::mt19937 random(12345);
  for (auto& byte : noise.data) byte = static_cast<uint8_t>(random());
  // With 90 as the side, the samples come to 90 * 90 * 3 = 24300 bytes, which is the "about 24 KB"
  // the full-disk test relies on.
  WriteTiff(path, {RasterPage(noise, COMPRESSION_LZW, 300)});
}

class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override { WriteJpeg(dir_.File("good.jpg"), RgbPattern(64, 48), false, 96); }

  // A document of one page with `image` on it; the page is ended.
  PDF* OnePage(const std::string& output, const std::string& image) {
    PDF* p = PDF_new();
    PDF_set_parameter(p, "errorpolicy", "return");
    EXPECT_NE(PDF_begin_document(p, output.c_str(), 0, nullptr), -1) << PDF_get_errmsg(p);
    PDF_begin_page_ext(p, 595, 842, nullptr);
    const int handle = PDF_load_image(p, "JPEG", image.c_str(), 0, nullptr);
    PDF_fit_image(p, handle, 0, 0, "adjustpage dpi=96 fitmethod=meet");
    PDF_close_image(p, handle);
    PDF_end_page_ext(p, nullptr);
    return p;
  }

  ScratchFolder dir_;
};

struct Abandoned {
  const char* what;
  // Runs after begin_page, so it can fail or leave work pending inside an open page.
  std::function<void(PDF*, const std::string& folder)> call;  // after begin, in a page
  // When false, the handle is deleted with the document still open.
  bool ends;  // PDF_end_document is called (and must fail)
};

TEST_F(OutputFile, EarlierPdfSurvivesAFailedOrAbandonedDocument) {
  const Abandoned cases[] = {
      {"failed image load",
       [](PDF* p, const std::string& folder) {
         // missing.jpg is never written, so the load fails.
         EXPECT_EQ(PDF_load_image(p, "JPEG", (folder + "/missing.jpg").c_str(), 0, nullptr), -1);
       },
       true},
      {"deleted without end",
       [](PDF* p, const std::string& folder) {
         const int image = PDF_load_image(p, "JPEG", (folder + "/good.jpg").c_str(), 0, nullptr);
         EXPECT_NE(image, -1);
         PDF_fit_image(p, image, 0, 0, "adjustpage dpi=96");
         PDF_close_image(p, image);
       },
       false},
      {"failed page call",
       [](PDF* p, const std::string& folder) {
         const int image = PDF_load_image(p, "JPEG", (folder + "/good.jpg").c_str(), 0, nullptr);
         // A negative resolution makes the fit fail although the image itself loaded.
         EXPECT_EQ(PDF_fit_image(p, image, 0, 0, "adjustpage dpi=-5"), -1);
         PDF_close_image(p, image);
       },
       true},
  };
  const std::string out = dir_.File("out.pdf");
  for (const Abandoned& c : cases) {
    // Rewritten for each case, so every case starts from the same earlier file.
    WriteFile(out, kEarlier);
    // Taken after out.pdf exists, so it already holds out.pdf and good.jpg; any other name
    // afterwards is a leftover.
    const std::set<std::string> before = Names(dir_.File(""));
    PDF* p = PDF_new();
    PDF_set_parameter(p, "errorpolicy", "return");
    ASSERT_NE(PDF_begin_document(p, out.c_str(), 0, nullptr), -1) << PDF_get_errmsg(p);
    PDF_begin_page_ext(p, 595, 842, nullptr);
    c.call(p, dir_.File(""));
    // Checked before any ending call: the earlier file must stay untouched while the document is
    // still open.
    EXPECT_EQ(ReadFile(out), kEarlier) << c.what << ": touched while the document is open";
    PDF_end_page_ext(p, nullptr);
    if (c.ends) {
      EXPECT_EQ(PDF_end_document(p, nullptr), -1) << c.what;
    }
    PDF_delete(p);
    EXPECT_EQ(ReadFile(out), kEarlier) << c.what;
    EXPECT_EQ(Names(dir_.File("")), before) << c.what << ": a temporary file stayed";
  }
}

TEST_F(OutputFile, CompleteDocumentReplacesTheEarlierPdfAndLeavesNothingElse) {
  const std::string out = dir_.File("out.pdf");
  WriteFile(out, kEarlier);
  // Taken before the run, so the final comparison shows that the new PDF took out.pdf's place
  // under the same name.
  const std::set<std::string> before = Names(dir_.File(""));
  PDF* p = OnePage(out, dir_.File("good.jpg"));
  EXPECT_EQ(ReadFile(out), kEarlier) << "replaced before the end";
  ASSERT_EQ(PDF_end_document(p, nullptr), 0) << PDF_get_errmsg(p);
  PDF_delete(p);
  EXPECT_EQ(Names(dir_.File("")), before);
  EXPECT_NE(ReadFile(out), kEarlier);
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  EXPECT_EQ(RunTool({"qpdf", "--check", out}).status, 0);
}

// The image is a JPEG whose name is the PDF's own (a "scan.pdf" converted
// into its own folder), reached by its path or through links.
TEST_F(OutputFile, OutputIsNeverReadAsAnImage) {
  struct Case {
    const char* what;
    std::string output;
    std::string image;
  };
  // Despite its name, this file holds JPEG data, as the following WriteJpeg call shows.
  const std::string scan = dir_.File("scan.pdf");
  const Case cases[] = {
      {"same path", scan, scan},
      {"same path spelled differently", scan, dir_.File("./scan.pdf")},
      {"image is a symbolic link to the output", scan, dir_.File("link.jpg")},
      {"output is a symbolic link to the image", dir_.File("out-link.pdf"), scan},
      {"image is a hard link of the output", scan, dir_.File("hard.jpg")},
  };
  // The hard link needs the file to exist, so the JPEG is written before the links are made.
  WriteJpeg(scan, RgbPattern(32, 24), false, 96);
  const std::string source = ReadFile(scan);
  fs::create_symlink(scan, dir_.File("link.jpg"));
  fs::create_symlink(scan, dir_.File("out-link.pdf"));
  fs::create_hard_link(scan, dir_.File("hard.jpg"));
  // Taken after the links exist, so each case must leave all five entries as they are.
  const std::set<std::string> before = Names(dir_.File(""));
  for (const Case& c : cases) {
    PDF* p = PDF_new();
    PDF_set_parameter(p, "errorpolicy", "return");
    ASSERT_NE(PDF_begin_document(p, c.output.c_str(), 0, nullptr), -1) << PDF_get_errmsg(p);
    PDF_begin_page_ext(p, 595, 842, nullptr);
    // In every case the image path leads to the same file as the output path, by spelling,
    // symbolic link or hard link.
    EXPECT_EQ(PDF_load_image(p, "JPEG", c.image.c_str(), 0, nullptr), -1) << c.what;
    const std::string message = PDF_get_errmsg(p);
    EXPECT_NE(message.find("is the output of this document"), std::string::npos)
        << c.what << ": " << message;
    PDF_end_page_ext(p, nullptr);
    EXPECT_EQ(PDF_end_document(p, nullptr), -1) << c.what;
    PDF_delete(p);
    EXPECT_EQ(ReadFile(scan), source) << c.what;
    EXPECT_EQ(Names(dir_.File("")), before) << c.what;
    // The output link must still be a link after the run, not a regular file put in its place.
    EXPECT_TRUE(fs::is_symlink(dir_.File("out-link.pdf"))) << c.what;
  }
  // Another image in the same folder is read as usual.
  PDF* p = OnePage(scan, dir_.File("good.jpg"));
  EXPECT_EQ(PDF_end_document(p, nullptr), 0) << PDF_get_errmsg(p);
  PDF_delete(p);
  // The hard link still holds the JPEG, so the new PDF must not have been written into the file
  // that scan.pdf and hard.jpg share.
  EXPECT_EQ(ReadFile(dir_.File("hard.jpg")), source);
}

// Fills the file system of `path`'s folder to the last byte.
void FillUp(const std::string& path) {
  std::FILE* filler = std::fopen(path.c_str(), "wb");
  ASSERT_NE(filler, nullptr);
  // Without a buffer, each fwrite reaches the file system at once, so a short write ends the loop
  // at the real limit.
  std::setvbuf(filler, nullptr, _IONBF, 0);
  const std::string block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
  }
  // Single bytes use up whatever space is left after the last whole 4096-byte block fits no more.
  while (std::fputc('x', filler) != EOF) {
  }
  std::fclose(filler);
}

TEST_F(OutputFile, EarlierPdfSurvivesAFullDiskAtTheEnd) {
  const std::string disk = dir_.File("disk");
  // A 256k tmpfs makes a full disk quick to reach; the test is skipped where mounting is not
  // allowed.
  pixdoc::testing::SmallDisk tmpfs(disk, "256k");
  if (!tmpfs.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << tmpfs.Reason();
  const std::string out = disk + "/out.pdf";
  WriteFile(out, kEarlier);
  WriteNoiseTiff(dir_.File("noise.tif"), 90);  // about 24 KB of data
  PDF* p = PDF_new();
  PDF_set_parameter(p, "errorpolicy", "return");
  ASSERT_NE(PDF_begin_document(p, out.c_str(), 0, nullptr), -1) << PDF_get_errmsg(p);
  PDF_begin_page_ext(p, 595, 842, nullptr);
  const int image = PDF_load_image(p, "TIFF", dir_.File("noise.tif").c_str(), 0, nullptr);
  ASSERT_NE(image, -1) << PDF_get_errmsg(p);
  PDF_fit_image(p, image, 0, 0, "adjustpage dpi=300");
  PDF_close_image(p, image);
  PDF_end_page_ext(p, nullptr);
  // The disk is filled only after the page has ended, so it is the write at the end of the
  // document that runs out of space.
  FillUp(disk + "/filler");
  EXPECT_EQ(PDF_end_document(p, nullptr), -1);
  const std::string message = PDF_get_errmsg(p);
  EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
  // The message must name the output path as well as the system's error.
  EXPECT_NE(message.find(out), std::string::npos) << message;
  PDF_delete(p);
  EXPECT_EQ(ReadFile(out), kEarlier);
  // Only the filler and the earlier PDF remain, so no temporary output is left on the full disk.
  EXPECT_EQ(Names(disk), (std::set<std::string>{"filler", "out.pdf"}));
}

}  // namespace
}  // namespace pdftest
