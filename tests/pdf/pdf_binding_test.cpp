// The binding loads the library that the build placed in build/bin, as the
// deployed one is loaded at run time.
#include <gtest/gtest.h>

#include <string>

#include "src/pdf/pdflib_binding.h"
#include "src/util/error.h"
#include "tests/pdf/pdf_test_support.h"

namespace pixdoc {
namespace {

// The library the build placed beside the test binaries; every case that loads it binds the same
// file.
const std::string kLibrary = std::string(PIXDOC_BIN_DIR) + "/pdflib.so";

// Every case starts and ends with nothing loaded: the binding state is
// process-wide.
class PdfBinding : public ::testing::Test {
 protected:
  // Freeing before and after keeps a load in one case, or a case that failed midway, from deciding
  // what the next one sees.
  void SetUp() override { FreePdfLib(); }
  void TearDown() override { FreePdfLib(); }
};

// Upper-case hexadecimal, each byte as two digits followed by a space, so expected texts end with
// a space; a newline byte, for example, gives "0A ".
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    out += kDigits[u >> 4];
    out += kDigits[u & 15];
    out += ' ';
  }
  return out;
}

TEST(PdfUtf8, PutsTheMarkerBeforeUtf8Text) {
  // The marker is added even to empty text, and plain ASCII follows it unchanged.
  EXPECT_EQ(PdfUtf8(""), "\xEF\xBB\xBF");
  EXPECT_EQ(Hex(PdfUtf8("宋体")), "EF BB BF E5 AE 8B E4 BD 93 ");
  EXPECT_EQ(PdfUtf8("/scans/a b.tif"), "\xEF\xBB\xBF/scans/a b.tif");
}

// A path that cannot be opened gives the fixed message, a CR LF and the path, and leaves the entry
// points unbound.
TEST_F(PdfBinding, LoadFailureNamesThePathAfterCrLf) {
  const std::string path = "/no/such/folder/pdflib.so";
  try {
    LoadPdfLib(path);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Message(), "pdflib动态库初始化失败!\r\n" + path);
  }
  EXPECT_EQ(PdfApi().PDF_new, nullptr);
}

TEST_F(PdfBinding, BindsByNameAndLeavesMissingNamesEmpty) {
  // Bound by symbol name: each operation the program calls must be found, while names this library
  // lacks stay null without failing the load.
  ASSERT_NO_THROW(LoadPdfLib(kLibrary));
  const PdfEntryPoints& api = PdfApi();
  for (const void* slot :
       {reinterpret_cast<const void*>(api.PDF_new), reinterpret_cast<const void*>(api.PDF_delete),
        reinterpret_cast<const void*>(api.PDF_set_parameter),
        reinterpret_cast<const void*>(api.PDF_set_info),
        reinterpret_cast<const void*>(api.PDF_begin_document),
        reinterpret_cast<const void*>(api.PDF_begin_page_ext),
        reinterpret_cast<const void*>(api.PDF_load_image),
        reinterpret_cast<const void*>(api.PDF_get_errmsg),
        reinterpret_cast<const void*>(api.PDF_fit_image),
        reinterpret_cast<const void*>(api.PDF_close_image),
        reinterpret_cast<const void*>(api.PDF_set_value),
        reinterpret_cast<const void*>(api.PDF_findfont),
        reinterpret_cast<const void*>(api.PDF_setcolor),
        reinterpret_cast<const void*>(api.PDF_setfont),
        reinterpret_cast<const void*>(api.PDF_set_text_pos),
        reinterpret_cast<const void*>(api.PDF_show),
        reinterpret_cast<const void*>(api.PDF_stringwidth),
        reinterpret_cast<const void*>(api.PDF_save),
        reinterpret_cast<const void*>(api.PDF_restore),
        reinterpret_cast<const void*>(api.PDF_concat),
        reinterpret_cast<const void*>(api.PDF_get_errnum),
        reinterpret_cast<const void*>(api.PDF_end_page_ext),
        reinterpret_cast<const void*>(api.PDF_end_document)}) {
    EXPECT_NE(slot, nullptr);
  }
  // Our library has no PDF_open_document; that is no error.
  EXPECT_EQ(api.PDF_open_document, nullptr);
  EXPECT_EQ(api.PDF_show2, nullptr);
  // Freeing clears the entry points again.
  FreePdfLib();
  EXPECT_EQ(PdfApi().PDF_new, nullptr);
}

TEST_F(PdfBinding, ALibraryLackingACalledOperationIsRefusedAndReleased) {
  const std::string partial = PIXDOC_TEST_PARTIAL_PDFLIB;
  // The message lists the missing names on one line separated by spaces, and the library is
  // released each time, so the second attempt meets the same refusal and no entry point remains
  // bound.
  for (int attempt = 0; attempt < 2; ++attempt) {  // refused again, not kept half-bound
    try {
      LoadPdfLib(partial);
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Message(),
                "pdflib动态库初始化失败!\r\n" + partial + "\r\n缺少函数:PDF_fit_image PDF_show");
    }
    EXPECT_EQ(PdfApi().PDF_new, nullptr);
    EXPECT_EQ(PdfApi().PDF_set_info, nullptr);
  }
  // The next image's load of a complete library succeeds.
  ASSERT_NO_THROW(LoadPdfLib(kLibrary));
  // After the refusals, a complete library still binds in full.
  EXPECT_NE(PdfApi().PDF_fit_image, nullptr);
}

// Once a library is bound, a further load does nothing: even a path that cannot be opened neither
// throws nor replaces the entry points.
TEST_F(PdfBinding, SecondLoadKeepsTheFirstLibrary) {
  LoadPdfLib(kLibrary);
  const auto first = PdfApi().PDF_new;
  EXPECT_NO_THROW(LoadPdfLib("/no/such/other/pdflib.so"));
  EXPECT_EQ(PdfApi().PDF_new, first);
}

TEST_F(PdfBinding, DocumentCarriesCreatorAndAuthor) {
  LoadPdfLib(kLibrary);
  const PdfEntryPoints& api = PdfApi();
  pdftest::ScratchFolder dir;
  pdftest::WriteJpeg(dir.File("a.jpg"), pdftest::GreyPattern(40, 30), false, 72);
  PdfHandle p = api.PDF_new();
  // With the return policy, failures come back as return values readable through PdfErrorText
  // rather than as exceptions raised by the library.
  api.PDF_set_parameter(p, "errorpolicy", "return");
  // The output name holds non-ASCII characters and a space, so PdfBeginDocument must pass such a
  // path through.
  const std::string out = dir.File("文档 一.pdf");
  PdfBeginDocument(p, out, nullptr);
  api.PDF_begin_page_ext(p, 595, 842, nullptr);
  const int image = PdfLoadImage(p, "JPEG", dir.File("a.jpg"), nullptr);
  api.PDF_fit_image(p, image, 0, 0, "adjustpage dpi=72 fitmethod=meet");
  api.PDF_close_image(p, image);
  api.PDF_end_page_ext(p, nullptr);
  // Zero from PDF_end_document counts as success; otherwise the library's message is shown.
  ASSERT_EQ(api.PDF_end_document(p, nullptr), 0) << PdfErrorText(p);
  PdfDelete(p);
  const std::string pdf = pdftest::ReadFile(out);
  // The program's bare file name, and the author as UTF-16 text.
  EXPECT_NE(pdf.find("/Creator(pdf_binding_test)"), std::string::npos);
  EXPECT_NE(pdf.find("/Author<FEFF79BE672879D16280>"), std::string::npos);
}

TEST_F(PdfBinding, ImageFailureTextAndDeleteNeverRaise) {
  LoadPdfLib(kLibrary);
  const PdfEntryPoints& api = PdfApi();
  pdftest::ScratchFolder dir;
  PdfHandle p = api.PDF_new();
  api.PDF_set_parameter(p, "errorpolicy", "return");
  PdfBeginDocument(p, dir.File("out.pdf"), nullptr);
  api.PDF_begin_page_ext(p, 595, 842, nullptr);
  const std::string missing = dir.File("缺少.jpg");
  try {
    // A missing file makes PdfLoadImage throw an Error whose message is a fixed prefix, the path
    // and a space, followed by exactly the library's own error text.
    PdfLoadImage(p, "JPEG", missing, nullptr);
    FAIL() << "no error";
  } catch (const Error& e) {
    const std::string prefix = "图像加载失败!" + missing + " ";
    EXPECT_EQ(e.Message().substr(0, prefix.size()), prefix);
    EXPECT_EQ(e.Message().substr(prefix.size()), PdfErrorText(p));
    EXPECT_NE(PdfErrorText(p).find("No such file"), std::string::npos);
  }
  // PdfDelete accepts a handle already deleted and a null one without raising, and PdfErrorText of
  // null still returns some text.
  PdfDelete(p);
  PdfDelete(p);        // already gone
  PdfDelete(nullptr);  // never created
  EXPECT_NE(PdfErrorText(nullptr), "");
}

}  // namespace
}  // namespace pixdoc
