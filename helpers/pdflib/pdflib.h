/* pixdoc's PDF library: the C interface exported by pdflib.so.
 *
 * Every int result is -1 on failure; PDF_get_errmsg then says what failed and
 * why, and PDF_get_errnum what kind of failure it was. No call raises or aborts, and a null or deleted object is refused with
 * an error instead of being touched. A document in which any call failed
 * (a failed PDF_load_image included) is not left on disk: PDF_end_document
 * returns -1 and removes the partial file. The one exception is a
 * PDF_findfont that finds no font, which a caller may retry with another
 * name.
 *
 * A PDF appears under its name only complete: it is written under a hidden
 * temporary name in the same folder (".<name>.<random>") and renamed over
 * the final name by a successful PDF_end_document, after being synced to
 * disk. Until then an earlier file of that name is untouched, and after a
 * failure, or PDF_delete without an end, it stays as it was while the
 * temporary file is removed. A device or pipe as the output is written
 * directly. An image that is the document's own output (the same path, or
 * the same file through a symbolic or hard link) is refused.
 *
 * Numbers that a PDF cannot hold are refused rather than written: positions
 * and sizes beyond 2147483647 points, page sizes of 0 or less or beyond
 * 14400000 points a side, a negative length argument, NaN and infinities. A
 * page side below the 3 units that readers accept is written as 3 units, the
 * content keeping its own size in the lower left.
 *
 * Text (file names, font names, page text, document information) is UTF-8;
 * a leading EF BB BF is accepted and dropped.
 *
 * Output is byte-for-byte reproducible (fixed document ID, no dates) when
 * the environment has PIXDOC_PDF_DETERMINISTIC=1 or SOURCE_DATE_EPOCH set
 * (the latter then also gives the creation date), or after
 * PDF_set_parameter(p, "deterministic", "true").
 *
 * Images are embedded without re-encoding: JPEG as DCTDecode, JPEG 2000 as
 * JPXDecode, single-strip Group 4 TIFF as CCITTFaxDecode, JBIG2 page
 * segments as JBIG2Decode (page-0 segments as JBIG2Globals). Other bilevel
 * TIFFs are decoded and coded again as one Group 4 strip; all other TIFFs
 * are stored losslessly with Flate. PIXDOC_PDF_G4_CHECK=1 makes the library
 * decode Group 4 data with libtiff first and re-code what libtiff complains
 * about instead of passing it on.
 *
 * Fonts are host TrueType fonts found through fontconfig ("宋体"/"SimSun"
 * give AR PL UMing, "Batang" gives UnBatang), always embedded as a subset
 * (Type0, Identity-H, ToUnicode); characters only ever shown invisibly
 * (text rendering 3) keep their widths but carry no outlines.
 */
#ifndef PIXDOC_PDFLIB_H
#define PIXDOC_PDFLIB_H

#ifdef __cplusplus
extern "C" {
#endif

#define PDFLIB_API __attribute__((visibility("default")))

typedef struct PDF_s PDF;

PDFLIB_API PDF* PDF_new(void);
PDFLIB_API void PDF_delete(PDF* p);
PDFLIB_API const char* PDF_get_errmsg(PDF* p);
/* The kind of the last failure, for a caller that acts on it: one of the
 * numbers below (PDF_ERRNUM_GENERAL for a null or deleted object). Like the
 * text, it stays until the next failure. */
PDFLIB_API int PDF_get_errnum(PDF* p);
#define PDF_ERRNUM_NONE 0    /* no call has failed */
#define PDF_ERRNUM_GENERAL 1 /* anything not named below */
#define PDF_ERRNUM_WRITE 2   /* the PDF file could not be written (a full disk) */
#define PDF_ERRNUM_MEMORY 3  /* out of memory */

/* "errorpolicy" "return"; "textformat" "utf8"; "deterministic" "true"/"false";
 * "iccprofile" the path of the ICC profile that PDF/A documents embed as
 * their output intent (an RGB profile serves colour, grey and bilevel
 * pages alike). */
PDFLIB_API int PDF_set_parameter(PDF* p, const char* key, const char* value);
/* "textrendering" 0..7 (3 = invisible); "horizscaling" in percent, 0.01 to
 * 100000 (100 = the font's own widths). Both hold for the text shown after
 * them on the current page and start anew with every page. */
PDFLIB_API int PDF_set_value(PDF* p, const char* key, double value);
/* Document information: "Creator", "Author", "Title", "Subject", "Keywords". */
PDFLIB_API int PDF_set_info(PDF* p, const char* key, const char* value);

/* len 0: filename is zero-terminated, else its length in bytes (never
 * negative; no zero byte inside). optlist: null, empty, or
 * "pdfa=PDF/A-2u" (or PDF/A-2b, PDF/A-1b): the document is written to that
 * level, with the output intent from the "iccprofile" parameter and XMP
 * metadata restating the document information. Then a JPEG 2000 image
 * that the level does not admit (any in PDF/A-1) fails to load, a
 * character the font lacks is shown as its blank rather than .notdef, and
 * PDF/A-1 files are PDF 1.4 with a classic cross-reference table and no
 * page beyond 14400 points a side. */
PDFLIB_API int PDF_begin_document(PDF* p, const char* filename, int len, const char* optlist);
PDFLIB_API int PDF_end_document(PDF* p, const char* optlist);
PDFLIB_API int PDF_begin_page_ext(PDF* p, double width, double height, const char* optlist);
PDFLIB_API int PDF_end_page_ext(PDF* p, const char* optlist);
// Saves and restores the graphics state of the page (nested), and changes
// its coordinate system by the matrix [a b c d e f] until the restore.
PDFLIB_API int PDF_save(PDF* p);
PDFLIB_API int PDF_restore(PDF* p);
PDFLIB_API int PDF_concat(PDF* p, double a, double b, double c, double d, double e, double f);

/* imagetype "JPEG", "JPEG2000", "TIFF", "JBIG2" (or "auto"); returns an image handle.
 * optlist: null, or "imagemask" (a 1-bit image becomes a stencil mask that
 * PDF_fit_image paints in the fill colour of PDF_setcolor, black when none
 * was set) or "masked=N" (the image shows only where the stencil mask of
 * handle N is black, however the two sizes differ) or "bilevelcolors={r g b
 * r g b}" (a 1-bit grey image shows the first RGB colour, 0 to 1 each, where
 * it would be black and the second where it would be white). */
PDFLIB_API int PDF_load_image(PDF* p, const char* imagetype, const char* filename, int len,
                              const char* optlist);
/* optlist e.g. "adjustpage dpi=300 fitmethod=meet". dpi={x y} names both
 * resolutions; one value is the horizontal one, and the vertical keeps the
 * image's own proportion to it (a 204 x 98 dpi fax at dpi=204 stays so). */
PDFLIB_API int PDF_fit_image(PDF* p, int image, double x, double y, const char* optlist);
PDFLIB_API int PDF_close_image(PDF* p, int image);

/* encoding "unicode"; the font is always embedded as a subset. */
PDFLIB_API int PDF_findfont(PDF* p, const char* fontname, const char* encoding, int embed);
/* The same with an option list: "vertical=true" gives the font for vertical
 * writing (Identity-V: each character advances one em downwards and is
 * centred on the text position, which marks the top of its em box; the
 * horizontal scaling still applies to the glyphs' width). len 0: fontname
 * is zero-terminated. */
PDFLIB_API int PDF_load_font(PDF* p, const char* fontname, int len, const char* encoding,
                             const char* optlist);
PDFLIB_API int PDF_setfont(PDF* p, int font, double fontsize);
/* fstype "fill" (or "fillstroke"), colorspace "rgb" or "gray". */
PDFLIB_API int PDF_setcolor(PDF* p, const char* fstype, const char* colorspace, double c1,
                            double c2, double c3, double c4);
PDFLIB_API int PDF_set_text_pos(PDF* p, double x, double y);
PDFLIB_API int PDF_show(PDF* p, const char* text);
/* Width in points of the UTF-8 text in the font at the size, at the current
 * horizontal scaling of the page (100 outside a page): what PDF_show of the
 * text would advance. Measuring adds nothing to the document. -1 on failure. */
PDFLIB_API double PDF_stringwidth(PDF* p, const char* text, int font, double fontsize);

/* An outline entry (bookmark) at the top level, after those made before,
 * that opens the current page, or, between pages, the page begun next.
 * len 0: text is zero-terminated. optlist: null. A document with bookmarks
 * opens with them shown, and its page labels count the pages 1, 2, 3 ... */
PDFLIB_API int PDF_create_bookmark(PDF* p, const char* text, int len, const char* optlist);

#ifdef __cplusplus
}
#endif

#endif
