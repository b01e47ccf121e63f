// A library that looks like the PDF library but lacks two of the operations
// pixdoc calls (PDF_fit_image and PDF_show). Nothing here is ever called: the
// binding must refuse the library before any call is made through it.
#define PIXDOC_TEST_ENTRY(name) \
  extern "C" int name();        \
  extern "C" int name() { return -1; }

PIXDOC_TEST_ENTRY(PDF_begin_document)
PIXDOC_TEST_ENTRY(PDF_new)
PIXDOC_TEST_ENTRY(PDF_end_document)
PIXDOC_TEST_ENTRY(PDF_delete)
PIXDOC_TEST_ENTRY(PDF_begin_page_ext)
PIXDOC_TEST_ENTRY(PDF_end_page_ext)
PIXDOC_TEST_ENTRY(PDF_load_image)
PIXDOC_TEST_ENTRY(PDF_get_errmsg)
PIXDOC_TEST_ENTRY(PDF_close_image)
PIXDOC_TEST_ENTRY(PDF_set_parameter)
PIXDOC_TEST_ENTRY(PDF_set_info)
PIXDOC_TEST_ENTRY(PDF_set_value)
PIXDOC_TEST_ENTRY(PDF_set_text_pos)
PIXDOC_TEST_ENTRY(PDF_setfont)
PIXDOC_TEST_ENTRY(PDF_setcolor)
PIXDOC_TEST_ENTRY(PDF_findfont)
PIXDOC_TEST_ENTRY(PDF_load_font)
PIXDOC_TEST_ENTRY(PDF_stringwidth)
PIXDOC_TEST_ENTRY(PDF_save)
PIXDOC_TEST_ENTRY(PDF_restore)
PIXDOC_TEST_ENTRY(PDF_concat)
PIXDOC_TEST_ENTRY(PDF_get_errnum)
