// Layered drawing through PDF_load_image's options: a 1-bit JBIG2 image as
// a stencil painted in the fill colour ("imagemask"), and an image shown
// only through such a stencil ("masked=N"), judged by mupdf's and poppler's
// renders; and the option lists the library refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "helpers/pdflib/pdflib.h"
#include "tests/pdf/pdf_test_support.h"

namespace pdftest {
namespace {

// 64 x 64 pixels, black in the left half: at 72 dpi a 64-point page.
Raster HalfBlack() {
  Raster r{64, 64, 1, std::vector<uint8_t>(64 * 64, 255)};
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 32; ++x) r.data[size_t(y) * 64 + x] = 0;
  }
  return r;
}

Raster Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  Raster raster{width, height, 3, {}};
  for (int i = 0; i < width * height; ++i) raster.data.insert(raster.data.end(), {r, g, b});
  return raster;
}

class PdflibLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_.File("mask.jb2"), Jbig2FromG4(HalfBlack(), 72, false, true));
    // A quarter of the mask's size: the masked image is scaled to the page,
    // the mask keeps its own resolution.
    WriteJpeg(dir_.File("blue.jpg"), Solid(16, 16, 20, 40, 200), false, 18);
  }
  ScratchFolder dir_;
};

TEST_F(PdflibLayers, StencilAndMaskedImageShowOnlyWhereTheMaskIsBlack) {
  PIXDOC_REQUIRE_TOOLS("mutool", "pdftoppm", "qpdf");
  const std::string pdf = dir_.File("layers.pdf");
  PDF* p = PDF_new();
  ASSERT_NE(PDF_begin_document(p, pdf.c_str(), 0, nullptr), -1) << PDF_get_errmsg(p);
  // Page 1: the stencil in red.
  PDF_begin_page_ext(p, 64, 64, nullptr);
  ASSERT_EQ(PDF_setcolor(p, "fill", "rgb", 1, 0, 0, 0), 0);
  const int stencil = PDF_load_image(p, "JBIG2", dir_.File("mask.jb2").c_str(), 0, "imagemask");
  ASSERT_NE(stencil, -1) << PDF_get_errmsg(p);
  ASSERT_EQ(PDF_fit_image(p, stencil, 0, 0, "dpi=72"), 0) << PDF_get_errmsg(p);
  PDF_close_image(p, stencil);
  PDF_end_page_ext(p, nullptr);
  // Page 2: the blue image through the stencil.
  PDF_begin_page_ext(p, 64, 64, nullptr);
  const int mask = PDF_load_image(p, "JBIG2", dir_.File("mask.jb2").c_str(), 0, "imagemask");
  const std::string masked = "masked=" + std::to_string(mask);
  const int blue = PDF_load_image(p, "JPEG", dir_.File("blue.jpg").c_str(), 0, masked.c_str());
  ASSERT_NE(blue, -1) << PDF_get_errmsg(p);
  ASSERT_EQ(PDF_fit_image(p, blue, 0, 0, "dpi=18"), 0) << PDF_get_errmsg(p);
  PDF_close_image(p, blue);
  PDF_close_image(p, mask);
  PDF_end_page_ext(p, nullptr);
  ASSERT_NE(PDF_end_document(p, nullptr), -1) << PDF_get_errmsg(p);
  PDF_delete(p);
  EXPECT_EQ(RunTool({"qpdf", "--check", pdf}).status, 0);

  struct Expected {
    int page;
    int r, g, b;  // inside the black half; the other half stays white
  };
  for (const Expected& e : {Expected{1, 255, 0, 0}, Expected{2, 20, 40, 200}}) {
    for (const Raster& got : {RenderMupdf(pdf, e.page, 72), RenderPoppler(pdf, e.page, 72)}) {
      ASSERT_EQ(got.width, 64);
      ASSERT_EQ(got.height, 64);
      for (const auto& [x, y] : {std::pair{8, 8}, std::pair{24, 50}}) {
        EXPECT_NEAR(got.At(x, y, 0), e.r, 12) << "page " << e.page;
        EXPECT_NEAR(got.At(x, y, 1), e.g, 12) << "page " << e.page;
        EXPECT_NEAR(got.At(x, y, 2), e.b, 12) << "page " << e.page;
      }
      for (const auto& [x, y] : {std::pair{40, 8}, std::pair{56, 50}}) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(got.At(x, y, c), 255) << "page " << e.page;
      }
    }
  }
}

// Each refusal fails the load with a reason and leaves no document.
TEST_F(PdflibLayers, RefusesWhatCannotBeDrawnInLayers) {
  struct Case {
    const char* type;
    const char* file;
    const char* options;  // "%" stands for the handle of a loaded JPEG
    const char* reason;
  };
  const Case cases[] = {
      {"JPEG", "blue.jpg", "imagemask", "only 1-bit grey images can"},
      {"JPEG", "blue.jpg", "masked=%", "is not a loaded image mask"},
      {"JPEG", "blue.jpg", "masked=7", "is not a loaded image mask"},
      {"JBIG2", "mask.jb2", "imagemask masked=0", "cannot itself be masked"},
      {"JPEG", "blue.jpg", "masked=1.5", "is not an image handle"},
      {"JPEG", "blue.jpg", "transparent", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string pdf = dir_.File("refused.pdf");
    PDF* p = PDF_new();
    ASSERT_NE(PDF_begin_document(p, pdf.c_str(), 0, nullptr), -1);
    PDF_begin_page_ext(p, 64, 64, nullptr);
    std::string options = c.options;
    if (options.find('%') != std::string::npos) {
      const int plain = PDF_load_image(p, "JPEG", dir_.File("blue.jpg").c_str(), 0, nullptr);
      options.replace(options.find('%'), 1, std::to_string(plain));
    } else if (options.find("masked=0") != std::string::npos) {
      PDF_load_image(p, "JBIG2", dir_.File("mask.jb2").c_str(), 0, "imagemask");
    }
    EXPECT_EQ(PDF_load_image(p, c.type, dir_.File(c.file).c_str(), 0, options.c_str()), -1);
    EXPECT_NE(std::string(PDF_get_errmsg(p)).find(c.reason), std::string::npos)
        << PDF_get_errmsg(p);
    PDF_end_page_ext(p, nullptr);
    EXPECT_EQ(PDF_end_document(p, nullptr), -1);
    PDF_delete(p);
    EXPECT_FALSE(std::filesystem::exists(pdf));
  }
}

}  // namespace
}  // namespace pdftest
