// The PDF library is not linked into pixdoc: it is deployed as pdflib.so and
// loaded at run time. This binding loads it, binds its entry points by name
// and offers the wrappers that carry pixdoc's conventions (UTF-8 text form,
// document information, the image load failure text, a deletion that never
// raises). Everything else is called through the bound slots.
//
// The binding state is process-wide and meant for one thread (the one that
// converts images).
#pragma once

#include <string>
#include <string_view>

namespace pixdoc {

// The library object, opaque to the caller.
struct PdfObject;
using PdfHandle = PdfObject*;

// Entry-point types of the operations pixdoc calls. Every int result is -1
// on failure (the library keeps "errorpolicy" "return" semantics for all of
// them); PDF_get_errmsg then says what failed and why. A document in which
// any call failed is not written: PDF_end_document returns -1 and removes
// the partial file.
extern "C" {
using PDF_new_fn = PdfHandle (*)();
using PDF_delete_fn = void (*)(PdfHandle p);
using PDF_set_parameter_fn = int (*)(PdfHandle p, const char* key, const char* value);
using PDF_set_info_fn = int (*)(PdfHandle p, const char* key, const char* value);
using PDF_set_value_fn = int (*)(PdfHandle p, const char* key, double value);
using PDF_begin_document_fn = int (*)(PdfHandle p, const char* filename, int len,
                                      const char* optlist);
using PDF_end_document_fn = int (*)(PdfHandle p, const char* optlist);
using PDF_begin_page_ext_fn = int (*)(PdfHandle p, double width, double height,
                                      const char* optlist);
using PDF_end_page_ext_fn = int (*)(PdfHandle p, const char* optlist);
using PDF_load_image_fn = int (*)(PdfHandle p, const char* imagetype, const char* filename,
                                  int len, const char* optlist);
using PDF_fit_image_fn = int (*)(PdfHandle p, int image, double x, double y,
                                 const char* optlist);
using PDF_close_image_fn = int (*)(PdfHandle p, int image);
using PDF_get_errmsg_fn = const char* (*)(PdfHandle p);
using PDF_get_errnum_fn = int (*)(PdfHandle p);
using PDF_findfont_fn = int (*)(PdfHandle p, const char* fontname, const char* encoding,
                                int embed);
// optlist "vertical=true": the font for text in vertical columns.
using PDF_load_font_fn = int (*)(PdfHandle p, const char* fontname, int len, const char* encoding,
                                 const char* optlist);
using PDF_setfont_fn = int (*)(PdfHandle p, int font, double fontsize);
using PDF_setcolor_fn = int (*)(PdfHandle p, const char* fstype, const char* colorspace,
                                double c1, double c2, double c3, double c4);
using PDF_set_text_pos_fn = int (*)(PdfHandle p, double x, double y);
using PDF_show_fn = int (*)(PdfHandle p, const char* text);
// Width in points at the page's current horizontal scaling; -1 on failure.
using PDF_stringwidth_fn = double (*)(PdfHandle p, const char* text, int font, double fontsize);
// The page's graphics state saved and restored, and its coordinate system
// changed by the matrix [a b c d e f] (a turned page's text layer).
using PDF_save_fn = int (*)(PdfHandle p);
using PDF_restore_fn = int (*)(PdfHandle p);
using PDF_concat_fn = int (*)(PdfHandle p, double a, double b, double c, double d, double e,
                              double f);
// A bookmark opening the current page (or the next one between pages).
using PDF_create_bookmark_fn = int (*)(PdfHandle p, const char* text, int len,
                                       const char* optlist);
// Slots that are bound but never called.
using PdfUnusedEntry = void (*)();
}

// The slots in binding order: the library's 35 classic names, then
// PDF_stringwidth, which the text layer measures its words with,
// PDF_restore and PDF_concat, which lay the text of a turned page,
// PDF_get_errnum, which tells a failure to write the PDF from any other,
// and PDF_create_bookmark, which marks where each image of a folder's PDF
// begins. A name the library lacks leaves its slot null, which is no error
// for a slot pixdoc never calls; a library lacking one that pixdoc calls is
// refused by LoadPdfLib, so every slot with a function type is set
// whenever a library is loaded.
struct PdfEntryPoints {
  PDF_begin_document_fn PDF_begin_document = nullptr;
  PDF_new_fn PDF_new = nullptr;
  PDF_end_document_fn PDF_end_document = nullptr;
  PDF_delete_fn PDF_delete = nullptr;
  PdfUnusedEntry PDF_close = nullptr;
  PdfUnusedEntry PDF_begin_page = nullptr;
  PDF_begin_page_ext_fn PDF_begin_page_ext = nullptr;
  PdfUnusedEntry PDF_end_page = nullptr;
  PDF_end_page_ext_fn PDF_end_page_ext = nullptr;
  PdfUnusedEntry PDF_open_pdi = nullptr;
  PdfUnusedEntry PDF_close_pdi = nullptr;
  PdfUnusedEntry PDF_pcos_get_number = nullptr;
  PdfUnusedEntry PDF_pcos_get_string = nullptr;
  PdfUnusedEntry PDF_open_pdi_document = nullptr;
  PdfUnusedEntry PDF_open_document = nullptr;
  PDF_load_image_fn PDF_load_image = nullptr;
  PdfUnusedEntry PDF_open_image_file = nullptr;
  PDF_get_errmsg_fn PDF_get_errmsg = nullptr;
  PDF_fit_image_fn PDF_fit_image = nullptr;
  PDF_close_image_fn PDF_close_image = nullptr;
  PDF_set_parameter_fn PDF_set_parameter = nullptr;
  PDF_set_info_fn PDF_set_info = nullptr;
  PDF_set_value_fn PDF_set_value = nullptr;
  PDF_load_font_fn PDF_load_font = nullptr;
  PDF_set_text_pos_fn PDF_set_text_pos = nullptr;
  PDF_show_fn PDF_show = nullptr;
  PdfUnusedEntry PDF_show2 = nullptr;
  PDF_setfont_fn PDF_setfont = nullptr;
  PDF_setcolor_fn PDF_setcolor = nullptr;
  PDF_findfont_fn PDF_findfont = nullptr;
  PDF_save_fn PDF_save = nullptr;
  PdfUnusedEntry PDF_close_font = nullptr;
  PdfUnusedEntry PDF_set_option = nullptr;
  PdfUnusedEntry PDF_convert_to_unicode = nullptr;
  PdfUnusedEntry PDF_info_image = nullptr;
  PDF_stringwidth_fn PDF_stringwidth = nullptr;
  PDF_restore_fn PDF_restore = nullptr;
  PDF_concat_fn PDF_concat = nullptr;
  PDF_get_errnum_fn PDF_get_errnum = nullptr;
  // Only runs that make one PDF per folder call it (and check it is there).
  PDF_create_bookmark_fn PDF_create_bookmark = nullptr;
};

// The bound slots; all null while the library is not loaded.
const PdfEntryPoints& PdfApi();

// Puts `entries` in place of the bound slots (a page whose calls are
// recorded, page_recording.h) and returns the slots they replace, which the
// caller puts back when it is done. Only for the one thread that converts.
PdfEntryPoints ReplacePdfApi(const PdfEntryPoints& entries);

// Loads the library once per process; later calls return at once and keep
// the first library whatever path they name. Raises pixdoc::Error
// "pdflib动态库初始化失败!\r\n" + path when it cannot be loaded, and that
// text + "\r\n" + kPdfLibMissingEntries + the missing names (separated by
// blanks) when it lacks an operation pixdoc calls; the library is then
// released and the next call tries again.
void LoadPdfLib(const std::string& path);

inline constexpr const char* kPdfLibMissingEntries = "缺少函数:";

// Releases the library and empties every slot (at program end).
void FreePdfLib();

// Text in the form the library receives: EF BB BF followed by the UTF-8 text.
std::string PdfUtf8(std::string_view text);

// Document information every PDF carries (Creator = this program's file
// name, Author), "textformat" "utf8", then begins the document and returns
// the library's result, which the plain route does not examine.
int PdfBeginDocument(PdfHandle p, const std::string& fileName, const char* optlist);

// Loads an image ("JBIG2", "TIFF", "JPEG2000" or "JPEG"); never returns -1.
// Raises pixdoc::Error "图像加载失败!" + fileName + " " + the library's error,
// or "图像保存失败!" in its place when the library failed to write the PDF.
int PdfLoadImage(PdfHandle p, const char* imageType, const std::string& fileName,
                 const char* optlist);

// The library's text of the last failure.
std::string PdfErrorText(PdfHandle p);

// Deletes the object; never raises.
void PdfDelete(PdfHandle p);

}  // namespace pixdoc
