#include "src/pdf/pdflib_binding.h"

#include <dlfcn.h>
#include <fenv.h>

#include <exception>
#include <utility>
#include <vector>

#include "helpers/pdflib/pdflib.h"  // the error numbers of PDF_get_errnum
#include "platform/os/executable_path.h"
#include "src/util/error.h"
#include "src/util/paths.h"

namespace pixdoc {
namespace {

// The module handle and the slots live for the whole process.
void* g_library = nullptr;
PdfEntryPoints g_entries;

template <typename Slot>
void BindSlot(Slot& slot, const char* name) {
  // A library without this name leaves the slot empty; that is not an error.
  slot = reinterpret_cast<Slot>(dlsym(g_library, name));
}

void BindAll() {
  PdfEntryPoints& e = g_entries;
  BindSlot(e.PDF_begin_document, "PDF_begin_document");
  BindSlot(e.PDF_new, "PDF_new");
  BindSlot(e.PDF_end_document, "PDF_end_document");
  BindSlot(e.PDF_delete, "PDF_delete");
  BindSlot(e.PDF_close, "PDF_close");
  BindSlot(e.PDF_begin_page, "PDF_begin_page");
  BindSlot(e.PDF_begin_page_ext, "PDF_begin_page_ext");
  BindSlot(e.PDF_end_page, "PDF_end_page");
  BindSlot(e.PDF_end_page_ext, "PDF_end_page_ext");
  BindSlot(e.PDF_open_pdi, "PDF_open_pdi");
  BindSlot(e.PDF_close_pdi, "PDF_close_pdi");
  BindSlot(e.PDF_pcos_get_number, "PDF_pcos_get_number");
  BindSlot(e.PDF_pcos_get_string, "PDF_pcos_get_string");
  BindSlot(e.PDF_open_pdi_document, "PDF_open_pdi_document");
  BindSlot(e.PDF_open_document, "PDF_open_document");
  BindSlot(e.PDF_load_image, "PDF_load_image");
  BindSlot(e.PDF_open_image_file, "PDF_open_image_file");
  BindSlot(e.PDF_get_errmsg, "PDF_get_errmsg");
  BindSlot(e.PDF_fit_image, "PDF_fit_image");
  BindSlot(e.PDF_close_image, "PDF_close_image");
  BindSlot(e.PDF_set_parameter, "PDF_set_parameter");
  BindSlot(e.PDF_set_info, "PDF_set_info");
  BindSlot(e.PDF_set_value, "PDF_set_value");
  BindSlot(e.PDF_load_font, "PDF_load_font");
  BindSlot(e.PDF_set_text_pos, "PDF_set_text_pos");
  BindSlot(e.PDF_show, "PDF_show");
  BindSlot(e.PDF_show2, "PDF_show2");
  BindSlot(e.PDF_setfont, "PDF_setfont");
  BindSlot(e.PDF_setcolor, "PDF_setcolor");
  BindSlot(e.PDF_findfont, "PDF_findfont");
  BindSlot(e.PDF_save, "PDF_save");
  BindSlot(e.PDF_close_font, "PDF_close_font");
  BindSlot(e.PDF_set_option, "PDF_set_option");
  BindSlot(e.PDF_convert_to_unicode, "PDF_convert_to_unicode");
  BindSlot(e.PDF_info_image, "PDF_info_image");
  BindSlot(e.PDF_stringwidth, "PDF_stringwidth");
  BindSlot(e.PDF_restore, "PDF_restore");
  BindSlot(e.PDF_concat, "PDF_concat");
  BindSlot(e.PDF_get_errnum, "PDF_get_errnum");
  BindSlot(e.PDF_create_bookmark, "PDF_create_bookmark");
}

// A library's initialisation may change the floating-point environment
// (rounding, exception masks); the program's own settings come back after
// the load whatever happens.
class FloatEnvironmentGuard {
 public:
  FloatEnvironmentGuard() { fegetenv(&saved_); }
  ~FloatEnvironmentGuard() { fesetenv(&saved_); }
  FloatEnvironmentGuard(const FloatEnvironmentGuard&) = delete;
  FloatEnvironmentGuard& operator=(const FloatEnvironmentGuard&) = delete;

 private:
  fenv_t saved_;
};

// The slots pixdoc calls, each with its name. A library without one of them
// is refused when it is loaded: the conversion calls through these slots
// directly, and a null slot would end the process.
std::vector<std::pair<const void*, const char*>> CalledSlots(const PdfEntryPoints& e) {
  const auto slot = [](auto fn) { return reinterpret_cast<const void*>(fn); };
  return {
      {slot(e.PDF_begin_document), "PDF_begin_document"},
      {slot(e.PDF_new), "PDF_new"},
      {slot(e.PDF_end_document), "PDF_end_document"},
      {slot(e.PDF_delete), "PDF_delete"},
      {slot(e.PDF_begin_page_ext), "PDF_begin_page_ext"},
      {slot(e.PDF_end_page_ext), "PDF_end_page_ext"},
      {slot(e.PDF_load_image), "PDF_load_image"},
      {slot(e.PDF_get_errmsg), "PDF_get_errmsg"},
      {slot(e.PDF_fit_image), "PDF_fit_image"},
      {slot(e.PDF_close_image), "PDF_close_image"},
      {slot(e.PDF_set_parameter), "PDF_set_parameter"},
      {slot(e.PDF_set_info), "PDF_set_info"},
      {slot(e.PDF_set_value), "PDF_set_value"},
      {slot(e.PDF_set_text_pos), "PDF_set_text_pos"},
      {slot(e.PDF_show), "PDF_show"},
      {slot(e.PDF_setfont), "PDF_setfont"},
      {slot(e.PDF_setcolor), "PDF_setcolor"},
      {slot(e.PDF_findfont), "PDF_findfont"},
      {slot(e.PDF_load_font), "PDF_load_font"},
      {slot(e.PDF_stringwidth), "PDF_stringwidth"},
      {slot(e.PDF_save), "PDF_save"},
      {slot(e.PDF_restore), "PDF_restore"},
      {slot(e.PDF_concat), "PDF_concat"},
      {slot(e.PDF_get_errnum), "PDF_get_errnum"},
  };
}

// The names of the called slots that the bound library lacks, separated by
// blanks; empty when it has them all.
std::string MissingCalledNames(const PdfEntryPoints& e) {
  std::string missing;
  for (const auto& [address, name] : CalledSlots(e)) {
    if (address != nullptr) continue;
    if (!missing.empty()) missing += ' ';
    missing += name;
  }
  return missing;
}

// Calls a slot that must be present, or raises a clear error.
template <typename Fn>
Fn Required(Fn fn, const char* name) {
  if (fn == nullptr) {
    throw Error(std::string("pdflib动态库缺少函数 ") + name);
  }
  return fn;
}

}  // namespace

const PdfEntryPoints& PdfApi() { return g_entries; }

PdfEntryPoints ReplacePdfApi(const PdfEntryPoints& entries) {
  PdfEntryPoints before = g_entries;
  g_entries = entries;
  return before;
}

void LoadPdfLib(const std::string& path) {
  if (g_library != nullptr) {
    return;
  }
  void* handle = nullptr;
  {
    FloatEnvironmentGuard guard;
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (handle == nullptr) {
    throw Error("pdflib动态库初始化失败!\r\n" + path);
  }
  g_library = handle;
  BindAll();
  // A foreign or outdated library that lacks an operation pixdoc calls is
  // not kept: it is released, and the next image tries the load again.
  if (const std::string missing = MissingCalledNames(g_entries); !missing.empty()) {
    FreePdfLib();
    throw Error("pdflib动态库初始化失败!\r\n" + path + "\r\n" + kPdfLibMissingEntries + missing);
  }
}

void FreePdfLib() {
  if (g_library == nullptr) {
    return;
  }
  dlclose(g_library);
  g_library = nullptr;
  g_entries = PdfEntryPoints{};
}

std::string PdfUtf8(std::string_view text) {
  // Text inside pixdoc is UTF-8 already; only the marker goes in front.
  std::string result = "\xEF\xBB\xBF";
  result.append(text);
  return result;
}

int PdfBeginDocument(PdfHandle p, const std::string& fileName, const char* optlist) {
  const PdfEntryPoints& e = g_entries;
  const std::string creator = FileNameOf(os::ExecutablePath(), true);
  Required(e.PDF_set_info, "PDF_set_info")(p, "Creator", creator.c_str());
  Required(e.PDF_set_info, "PDF_set_info")(p, "Author", "禾木科技");
  Required(e.PDF_set_parameter, "PDF_set_parameter")(p, "textformat", "utf8");
  const std::string name = PdfUtf8(fileName);
  return Required(e.PDF_begin_document, "PDF_begin_document")(p, name.c_str(), 0, optlist);
}

int PdfLoadImage(PdfHandle p, const char* imageType, const std::string& fileName,
                 const char* optlist) {
  const std::string name = PdfUtf8(fileName);
  const int image =
      Required(g_entries.PDF_load_image, "PDF_load_image")(p, imageType, name.c_str(), 0, optlist);
  if (image != -1) {
    return image;
  }
  // The image data goes into the PDF as it is loaded: a failure to write
  // the PDF (a full disk) is a failure to save, not to load.
  const bool writing =
      Required(g_entries.PDF_get_errnum, "PDF_get_errnum")(p) == PDF_ERRNUM_WRITE;
  const std::string error = PdfErrorText(p);
  throw Error((writing ? "图像保存失败!" : "图像加载失败!") + fileName + " " + error);
}

std::string PdfErrorText(PdfHandle p) {
  try {
    const char* text = Required(g_entries.PDF_get_errmsg, "PDF_get_errmsg")(p);
    return text == nullptr ? std::string() : std::string(text);
  } catch (const std::exception& error) {
    return error.what();
  }
}

void PdfDelete(PdfHandle p) {
  try {
    if (g_entries.PDF_delete != nullptr) {
      g_entries.PDF_delete(p);
    }
  } catch (...) {
    // Deleting runs on every way out, also after another failure; nothing
    // it raises may replace that failure.
  }
}

}  // namespace pixdoc
