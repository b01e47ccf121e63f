// Failures through the C interface: -1, a message that says what and why,
// no crash, and no half-written PDF left behind.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <string>

#include "helpers/pdflib/pdflib.h"
#include "tests/pdf/pdf_test_support.h"

namespace pdftest {
namespace {

// Each test gets a fresh scratch folder holding good.jpg (64 x 48 RGB, baseline, 96 dpi) and a PDF
// object set to the "return" error policy. Under that policy failures come back as -1 with a
// message, which is what every test here checks.
class PdflibErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteJpeg(dir_.File("good.jpg"), RgbPattern(64, 48), false, 96);
    p_ = PDF_new();
    ASSERT_NE(p_, nullptr);
    ASSERT_EQ(PDF_set_parameter(p_, "errorpolicy", "return"), 0);
  }
  // A test that deletes p_ itself sets it to nullptr, so this call then receives nullptr.
  void TearDown() override { PDF_delete(p_); }

  // Opens out.pdf and starts a 595 x 842 point page. An ASSERT failing inside this void helper
  // returns only from the helper, so the calling test keeps running.
  void Begin() {
    ASSERT_NE(PDF_begin_document(p_, dir_.File("out.pdf").c_str(), 0, nullptr), -1)
        << PDF_get_errmsg(p_);
    ASSERT_EQ(PDF_begin_page_ext(p_, 595, 842, nullptr), 0);
  }
  // Places the good image and ends the document; true when the file is written.
  bool Finish() {
    const int image = PDF_load_image(p_, "JPEG", dir_.File("good.jpg").c_str(), 0, nullptr);
    PDF_fit_image(p_, image, 0, 0, "adjustpage dpi=96 fitmethod=meet");
    PDF_close_image(p_, image);
    PDF_end_page_ext(p_, nullptr);
    return PDF_end_document(p_, nullptr) != -1;
  }
  // Only the final name is checked; a partial file kept under another name is not seen here, so
  // DeletingAnOpenDocumentRemovesThePartialFile counts folder entries instead.
  bool OutputExists() const { return std::filesystem::exists(dir_.File("out.pdf")); }

  ScratchFolder dir_;
  PDF* p_ = nullptr;
};

// One refused load: the type passed to PDF_load_image, the file in the scratch folder, its bytes,
// and a text the error message must contain.
struct BadImage {
  const char* what;
  const char* type;
  std::string name;
  std::string bytes;  // written unless empty and name is "missing.jpg"
  const char* message;  // part of PDF_get_errmsg
};

TEST_F(PdflibErrors, BadImagesFailWithReasonAndTheDocumentWithThem) {
  // Built from two literals with explicit lengths, 13 + 11 = 24 bytes, because the embedded zero
  // bytes would end a plain C string early.
  const std::string jbig2NoPage = std::string("\x97JB2\r\n\x1A\n\x01\0\0\0\0", 13) +
                                  std::string("\0\0\0\0\x33\0\0\0\0\0\0", 11);
  // The "cut short" row keeps only the first 17 of those 24 bytes.
  const BadImage cases[] = {
      {"missing file", "JPEG", "missing.jpg", "", "No such file"},
      {"empty file", "JPEG", "empty.jpg", "", "is empty"},
      {"truncated JPEG header", "JPEG", "cut.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10),
       "damaged"},
      {"JPEG without frame", "JPEG", "noframe.jpg", std::string("\xFF\xD8\xFF\xD9", 4), "damaged"},
      {"TIFF that is not an image", "TIFF", "text.tif", "this is only text\n", "cannot be read"},
      {"TIFF header without image", "TIFF", "bare.tif",
       std::string("II*\0\x08\0\0\0\0\0\0\0\0\0", 14), "TIFF"},
      {"JBIG2 without a page", "JBIG2", "nopage.jb2", jbig2NoPage, "no page"},
      {"JBIG2 cut short", "JBIG2", "cut.jb2", jbig2NoPage.substr(0, 17), "damaged"},
      {"JPEG 2000 that is not", "JPEG2000", "no.jp2", "plain text, no boxes", "damaged"},
      {"unknown image type", "GIF", "good.jpg", "", "Unknown image type"},
  };
  for (const BadImage& c : cases) {
    // Rows without bytes are written only for empty.jpg, which must exist with length 0.
    // missing.jpg stays absent, and the GIF row reuses good.jpg from SetUp, so only its type is
    // wrong.
    if (!c.bytes.empty() || c.name == "empty.jpg") WriteFile(dir_.File(c.name), c.bytes);
    const std::string path = dir_.File(c.name);
    PDF* p = PDF_new();
    PDF_set_parameter(p, "errorpolicy", "return");
    ASSERT_NE(PDF_begin_document(p, dir_.File("out.pdf").c_str(), 0, nullptr), -1);
    PDF_begin_page_ext(p, 595, 842, nullptr);
    EXPECT_EQ(PDF_load_image(p, c.type, path.c_str(), 0, nullptr), -1) << c.what;
    const std::string message = PDF_get_errmsg(p);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    // A bad image is no failure to write, whatever its name or text says.
    EXPECT_EQ(PDF_get_errnum(p), PDF_ERRNUM_GENERAL) << c.what;
    // The GIF row loads a sound file with an unknown type, so its message is not required to name
    // the file.
    if (std::string(c.type) != "GIF") {
      EXPECT_NE(message.find(c.name), std::string::npos) << c.what << " names the file: " << message;
    }
    // The page the image was meant for would be missing: the document
    // cannot be finished, and says why.
    const int image = PDF_load_image(p, "JPEG", dir_.File("good.jpg").c_str(), 0, nullptr);
    // After one failed load the object refuses further work, even a good image.
    EXPECT_EQ(image, -1) << c.what;
    PDF_end_page_ext(p, nullptr);
    EXPECT_EQ(PDF_end_document(p, nullptr), -1) << c.what;
    // The failure reported at the end is still the first one, not a generic one.
    EXPECT_NE(std::string(PDF_get_errmsg(p)).find(c.message), std::string::npos)
        << c.what << ": " << PDF_get_errmsg(p);
    PDF_delete(p);
    EXPECT_FALSE(OutputExists()) << c.what;
  }
}

// A bookmark whose text is not UTF-8 is refused when it is made, so the
// caller hears of it with the bookmark, not when the document is written.
TEST_F(PdflibErrors, ABookmarkThatIsNotUtf8IsRefusedWhenMade) {
  Begin();
  // The literal is split after the third escape because a following 'b' would otherwise be read as
  // another hex digit of \xBF. A leading byte order mark does not make the rest acceptable.
  EXPECT_EQ(PDF_create_bookmark(p_, "\xEF\xBB\xBF" "b\xD6\xD0.tif", 0, nullptr), -1);
  EXPECT_NE(std::string(PDF_get_errmsg(p_)).find("Bookmark is not valid UTF-8"),
            std::string::npos)
      << PDF_get_errmsg(p_);
}

TEST_F(PdflibErrors, DocumentThatCannotBeCreated) {
  const std::string path = dir_.File("no/such/folder/out.pdf");
  EXPECT_EQ(PDF_begin_document(p_, path.c_str(), 0, nullptr), -1);
  const std::string message = PDF_get_errmsg(p_);
  // The message must carry both the path that was asked for and the system's reason.
  EXPECT_NE(message.find(path), std::string::npos) << message;
  EXPECT_NE(message.find("No such file"), std::string::npos) << message;
  // What follows a failed begin fails cleanly too.
  EXPECT_EQ(PDF_begin_page_ext(p_, 595, 842, nullptr), -1);
  EXPECT_EQ(PDF_end_document(p_, nullptr), -1);
}

TEST_F(PdflibErrors, NullAndDeletedObjectsAreRefused) {
  PDF* gone = PDF_new();
  PDF_delete(gone);
  for (PDF* bad : {static_cast<PDF*>(nullptr), gone}) {
    EXPECT_EQ(PDF_set_parameter(bad, "errorpolicy", "return"), -1);
    EXPECT_EQ(PDF_set_info(bad, "Creator", "x"), -1);
    EXPECT_EQ(PDF_begin_document(bad, "/tmp/never.pdf", 0, nullptr), -1);
    EXPECT_EQ(PDF_begin_page_ext(bad, 1, 1, nullptr), -1);
    EXPECT_EQ(PDF_load_image(bad, "JPEG", "x.jpg", 0, nullptr), -1);
    EXPECT_EQ(PDF_fit_image(bad, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(PDF_close_image(bad, 0), -1);
    EXPECT_EQ(PDF_set_value(bad, "textrendering", 3), -1);
    EXPECT_EQ(PDF_findfont(bad, "宋体", "unicode", 0), -1);
    EXPECT_EQ(PDF_setcolor(bad, "fill", "rgb", 1, 0, 0, 0), -1);
    EXPECT_EQ(PDF_setfont(bad, 0, 10), -1);
    EXPECT_EQ(PDF_set_text_pos(bad, 0, 0), -1);
    EXPECT_EQ(PDF_show(bad, "x"), -1);
    EXPECT_EQ(PDF_end_page_ext(bad, nullptr), -1);
    EXPECT_EQ(PDF_end_document(bad, nullptr), -1);
    ASSERT_NE(PDF_get_errmsg(bad), nullptr);
    EXPECT_NE(std::string(PDF_get_errmsg(bad)).find("Invalid PDF object"), std::string::npos);
    PDF_delete(bad);
  }
  // PDF_begin_document on a null or deleted object must not create the file. This is a fixed path
  // outside the scratch folder, so a file left there by anything else also fails this check.
  EXPECT_FALSE(std::filesystem::exists("/tmp/never.pdf"));
}

TEST_F(PdflibErrors, UnknownParametersValuesAndOptionsAreNamed) {
  struct Case {
    const char* what;
    // Captureless lambdas convert to this plain function pointer.
    int (*call)(PDF*);
    const char* message;
  };
  const Case cases[] = {
      {"parameter", [](PDF* p) { return PDF_set_parameter(p, "compress", "9"); },
       "Unknown parameter 'compress'"},
      {"parameter value", [](PDF* p) { return PDF_set_parameter(p, "textformat", "utf16"); },
       "'utf16'"},
      {"error policy", [](PDF* p) { return PDF_set_parameter(p, "errorpolicy", "exception"); },
       "'exception'"},
      {"info key", [](PDF* p) { return PDF_set_info(p, "Producer", "x"); }, "'Producer'"},
      {"value", [](PDF* p) { return PDF_set_value(p, "leading", 3); }, "Unknown value 'leading'"},
      {"rendering mode", [](PDF* p) { return PDF_set_value(p, "textrendering", 9); },
       "'textrendering'"},
      {"font encoding", [](PDF* p) { return PDF_findfont(p, "SimSun", "winansi", 0); },
       "'winansi'"},
      {"unknown font", [](PDF* p) { return PDF_findfont(p, "No Such Font Family 9", "unicode", 0); },
       "'No Such Font Family 9' not found"},
      {"page option", [](PDF* p) { return PDF_end_page_ext(p, "duration=3"); },
       "Unknown option 'duration'"},
      {"colour space", [](PDF* p) { return PDF_setcolor(p, "fill", "lab", 1, 0, 0, 0); }, "'lab'"},
      {"show without font", [](PDF* p) { return PDF_show(p, "x"); }, "No font"},
  };
  for (const Case& c : cases) {
    PDF* p = PDF_new();
    PDF_set_parameter(p, "errorpolicy", "return");
    // Every case opens a document and a page first, so the only failing call is the one under
    // test.
    ASSERT_NE(PDF_begin_document(p, dir_.File("case.pdf").c_str(), 0, nullptr), -1);
    PDF_begin_page_ext(p, 595, 842, nullptr);
    EXPECT_EQ(c.call(p), -1) << c.what;
    EXPECT_NE(std::string(PDF_get_errmsg(p)).find(c.message), std::string::npos)
        << c.what << ": " << PDF_get_errmsg(p);
    PDF_delete(p);
  }
}

TEST_F(PdflibErrors, IgnoredFailureSpoilsTheDocument) {
  // A mistyped fit option is an error, and a document with a failure its
  // caller did not check is not finished as if it were whole.
  Begin();
  const int image = PDF_load_image(p_, "JPEG", dir_.File("good.jpg").c_str(), 0, nullptr);
  ASSERT_NE(image, -1);
  // Every option but scale is valid; one unknown option fails the whole call.
  EXPECT_EQ(PDF_fit_image(p_, image, 0, 0, "adjustpage dpi=96 fitmethod=meet scale=2"), -1);
  EXPECT_NE(std::string(PDF_get_errmsg(p_)).find("Unknown option 'scale'"), std::string::npos);
  PDF_close_image(p_, image);
  PDF_end_page_ext(p_, nullptr);
  // The unchecked fit failure is reported again here with its own text, and no file is written.
  EXPECT_EQ(PDF_end_document(p_, nullptr), -1);
  EXPECT_NE(std::string(PDF_get_errmsg(p_)).find("Unknown option 'scale'"), std::string::npos);
  EXPECT_FALSE(OutputExists());
}

TEST_F(PdflibErrors, StaleImageHandleAndMisplacedCalls) {
  // Fails before Begin: there is no document yet to add a page to.
  EXPECT_EQ(PDF_begin_page_ext(p_, 595, 842, nullptr), -1);  // no document
  EXPECT_NE(std::string(PDF_get_errmsg(p_)).find("No document"), std::string::npos);
  Begin();
  const int image = PDF_load_image(p_, "JPEG", dir_.File("good.jpg").c_str(), 0, nullptr);
  ASSERT_NE(image, -1);
  ASSERT_EQ(PDF_close_image(p_, image), 0);
  // The handle was valid until PDF_close_image; once closed, the same number is refused.
  EXPECT_EQ(PDF_fit_image(p_, image, 0, 0, "adjustpage"), -1);
  EXPECT_NE(std::string(PDF_get_errmsg(p_)).find("not a loaded image"), std::string::npos);
  PDF_end_page_ext(p_, nullptr);
  EXPECT_EQ(PDF_end_document(p_, nullptr), -1);
  EXPECT_FALSE(OutputExists());
}

// A disk that fills up: the failure is reported with the system's reason,
// and only files the library made itself are ever removed.
TEST_F(PdflibErrors, FullDiskIsReportedAndDevicesAreNotRemoved) {
  // Writes to /dev/full fail with "No space left on device" on Linux; where the device is absent,
  // the test is skipped.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Opening the device succeeds; the failure only comes when the document is written out at the
  // end.
  ASSERT_NE(PDF_begin_document(p_, "/dev/full", 0, nullptr), -1) << PDF_get_errmsg(p_);
  PDF_begin_page_ext(p_, 595, 842, nullptr);
  const int image = PDF_load_image(p_, "JPEG", dir_.File("good.jpg").c_str(), 0, nullptr);
  PDF_fit_image(p_, image, 0, 0, "adjustpage");
  PDF_close_image(p_, image);
  PDF_end_page_ext(p_, nullptr);
  EXPECT_EQ(PDF_end_document(p_, nullptr), -1);
  EXPECT_NE(std::string(PDF_get_errmsg(p_)).find("No space left"), std::string::npos)
      << PDF_get_errmsg(p_);
  // This differs from the PDF_ERRNUM_GENERAL that bad images give, so callers can tell a write
  // failure from bad input.
  EXPECT_EQ(PDF_get_errnum(p_), PDF_ERRNUM_WRITE);
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST_F(PdflibErrors, DeletingAnOpenDocumentRemovesThePartialFile) {
  Begin();
  // The partial file lives under a hidden temporary name until the end.
  EXPECT_FALSE(OutputExists());
  // Counts every entry in the scratch folder except good.jpg, which SetUp wrote.
  auto others = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.File(""))) {
      count += entry.path().filename() != "good.jpg";
    }
    return count;
  };
  // The one extra entry is the temporary file of the open document.
  EXPECT_EQ(others(), 1);
  PDF_delete(p_);
  // Cleared so that TearDown gets nullptr rather than the pointer just deleted.
  p_ = nullptr;
  EXPECT_FALSE(OutputExists());
  EXPECT_EQ(others(), 0);
}

// Files cut short or with damaged bytes: every load either fails with a
// message or gives an image, and nothing crashes (the sanitizer run checks
// that).
TEST_F(PdflibErrors, CutAndDamagedFilesNeverCrash) {
  const Raster bilevel = BilevelPattern(120, 90);
  // These fixtures cover one G4 strip, min-is-black G4 in strips of 8 rows, LZW RGB in strips of 4
  // rows, and JBIG2 both sequential with a global segment and random access.
  WriteTiff(dir_.File("g4.tif"), {RasterPage(bilevel, COMPRESSION_CCITTFAX4, 300)});
  TiffPage strips = RasterPage(bilevel, COMPRESSION_CCITTFAX4, 300);
  strips.photometric = PHOTOMETRIC_MINISBLACK;
  strips.rowsPerStrip = 8;
  WriteTiff(dir_.File("strips.tif"), {strips});
  const Raster rgb = RgbPattern(40, 30);
  TiffPage lzw = RasterPage(rgb, COMPRESSION_LZW, 300);
  lzw.rowsPerStrip = 4;
  WriteTiff(dir_.File("lzw.tif"), {lzw});
  WriteFile(dir_.File("page.jb2"), Jbig2FromG4(bilevel, 300, false, true));
  WriteFile(dir_.File("rand.jb2"), Jbig2FromG4(bilevel, 300, true, false));
  const std::pair<const char*, const char*> files[] = {
      {"JPEG", "good.jpg"}, {"TIFF", "g4.tif"},    {"TIFF", "strips.tif"},
      {"TIFF", "lzw.tif"},  {"JBIG2", "page.jb2"}, {"JBIG2", "rand.jb2"}};
  int refused = 0;
  for (const auto& [type, name] : files) {
    const std::string whole = ReadFile(dir_.File(name));
    ASSERT_FALSE(whole.empty()) << name;
    for (int variant = 0; variant < 60; ++variant) {
      std::string bytes = whole;
      if (variant < 30) {
        // The first 30 variants cut the file to variant/30 of its length: variant 0 is empty and
        // variant 15 keeps the first half.
        bytes.resize(whole.size() * size_t(variant) / 30);
      } else {
        // Damage a few bytes spread over the file, differently each time.
        for (size_t k = 0; k < 4; ++k) {
          const size_t at = (size_t(variant) * 7919 + k * 104729) % bytes.size();
          // The mask 0x5A + variant runs from 0x78 to 0x95 and is never 0, so each chosen byte
          // changes. For example, with variant 30 and k = 0, the byte at 237570 % size is XORed
          // with 0x78.
          bytes[at] = static_cast<char>(bytes[at] ^ (0x5A + variant));
        }
      }
      // Every variant overwrites the same name without an extension, so only the type argument
      // tells the loader what to expect.
      const std::string path = dir_.File("damaged");
      WriteFile(path, bytes);
      PDF* p = PDF_new();
      PDF_set_parameter(p, "errorpolicy", "return");
      ASSERT_NE(PDF_begin_document(p, dir_.File("d.pdf").c_str(), 0, nullptr), -1);
      PDF_begin_page_ext(p, 100, 100, nullptr);
      const int image = PDF_load_image(p, type, path.c_str(), 0, nullptr);
      if (image == -1) {
        ++refused;
        // A refusal must at least explain itself with a non-empty message.
        EXPECT_STRNE(PDF_get_errmsg(p), "") << name << " variant " << variant;
      } else {
        // Fit and close run only on a valid handle; a refused load leaves none to use.
        PDF_fit_image(p, image, 0, 0, "adjustpage");
        PDF_close_image(p, image);
      }
      PDF_end_page_ext(p, nullptr);
      // The end results are ignored; this loop only requires that nothing crashes.
      PDF_end_document(p, nullptr);
      PDF_delete(p);
    }
  }
  // Six files with 30 cuts each give 180 cut variants. The bound of 60 leaves room for cuts that
  // still decode to an image.
  EXPECT_GT(refused, 60);  // the cut files at least
}

// Two runs with the deterministic switch give the same bytes.
TEST(PdflibDeterministic, SameInputSameBytes) {
  ScratchFolder dir;
  WriteJpeg(dir.File("a.jpg"), RgbPattern(50, 40), false, 72);
  const Raster bilevel = BilevelPattern(90, 70);
  TiffPage strips = RasterPage(bilevel, COMPRESSION_CCITTFAX4, 300);
  strips.rowsPerStrip = 10;
  WriteTiff(dir.File("b.tif"), {strips});
  // Builds the same two-page document, one JPEG page and one G4 TIFF page, under the given name,
  // and returns PDF_end_document's result.
  auto make = [&](const std::string& name) {
    PDF* p = PDF_new();
    PDF_set_parameter(p, "errorpolicy", "return");
    PDF_set_parameter(p, "deterministic", "true");
    PDF_set_info(p, "Creator", "pdflib_errors_test");
    // Non-ASCII info text makes its encoding part of the compared bytes.
    PDF_set_info(p, "Author", "禾木科技");
    PDF_begin_document(p, dir.File(name).c_str(), 0, nullptr);
    for (const char* file : {"a.jpg", "b.tif"}) {
      PDF_begin_page_ext(p, 595, 842, nullptr);
      // The type is chosen by the first letter of the file name: "a.jpg" is JPEG, "b.tif" is TIFF.
      const int image = PDF_load_image(p, file[0] == 'a' ? "JPEG" : "TIFF",
                                       dir.File(file).c_str(), 0, nullptr);
      PDF_fit_image(p, image, 0, 0, "adjustpage dpi=300 fitmethod=meet");
      PDF_close_image(p, image);
      PDF_end_page_ext(p, nullptr);
    }
    const int result = PDF_end_document(p, nullptr);
    PDF_delete(p);
    return result;
  };
  ASSERT_NE(make("one.pdf"), -1);
  ASSERT_NE(make("two.pdf"), -1);
  const std::string one = ReadFile(dir.File("one.pdf"));
  // The size floor keeps two equally empty or tiny files from passing the comparison.
  EXPECT_GT(one.size(), 500u);
  EXPECT_TRUE(one == ReadFile(dir.File("two.pdf")));
  // A creation timestamp would differ between the two runs, so the deterministic switch must leave
  // it out.
  EXPECT_EQ(one.find("CreationDate"), std::string::npos);
}

}  // namespace
}  // namespace pdftest
