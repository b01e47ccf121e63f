// The C interface. Every entry point checks the object against the set of
// live objects, runs the operation, and turns any failure into -1 plus the
// text for PDF_get_errmsg and the number for PDF_get_errnum; nothing is
// raised across the boundary.
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "helpers/pdflib/document.h"
#include "helpers/pdflib/option_list.h"
#include "helpers/pdflib/pdf_failure.h"
#include "helpers/pdflib/pdflib.h"
#include "helpers/pdflib/utf8_text.h"

// One per PDF_new handle. Parameters and settings outlive each document, at most one document is
// open at a time, and the error fields keep the last failure.
struct PDF_s {
  std::string error;
  int errorNumber = PDF_ERRNUM_NONE;
  // Copied from `error` by each PDF_get_errmsg, so the returned pointer stays valid until the next
  // PDF_get_errmsg on this handle, even if later calls change `error`.
  std::string errorBuffer;  // what PDF_get_errmsg last returned
  // Holds the document information set so far. PDF_begin_document copies it, so information set
  // afterwards reaches only documents begun later.
  pdflib::DocumentSettings settings;
  bool deterministicParameter = false;
  std::string iccProfile;  // the output intent profile of PDF/A documents
  std::unique_ptr<pdflib::Document> document;
  // Set by Guard on the first failure while a document is open; OpenDocument then refuses later
  // calls and PDF_end_document discards the file.
  std::string firstFailure;  // of the open document; empty while all went well
  int firstFailureNumber = PDF_ERRNUM_NONE;  // its kind, which later refusals carry on
};

namespace {

std::mutex g_liveMutex;
// Every handle made by PDF_new and not yet removed by PDF_delete. Pointers are looked up here
// before use, so a stale or foreign pointer is never dereferenced.
std::set<PDF*> g_live;

bool IsLive(PDF* p) noexcept {
  if (p == nullptr) return false;
  try {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    return g_live.count(p) != 0;
  } catch (...) {
    return false;
  }
}

const char kInvalidObject[] = "Invalid PDF object (null or already deleted)";

// What a failed call means for the open document. Every failure marks it
// failed, so that no half-made file is ever finished as if all had gone
// well: a failed image load too, since the page it was meant for would be
// missing. Only a font that was not found leaves the document going on,
// as the caller may try another name, and only when nothing was written.
enum class AfterFailure { kDocumentFails, kFontMayBeRetried };

// Result is the body's own type (int, or double for PDF_stringwidth), so -1 comes back in that
// type.
template <typename Body>
auto Guard(PDF* p, Body body, AfterFailure after = AfterFailure::kDocumentFails) {
  using Result = decltype(body(*p));
  if (!IsLive(p)) return Result(-1);
  // The byte count before the call tells whether a failed font lookup wrote anything.
  const uint64_t before = p->document ? p->document->Written() : 0;
  try {
    return body(*p);
  } catch (const std::bad_alloc&) {
    p->error = "Out of memory";
    p->errorNumber = PDF_ERRNUM_MEMORY;
  } catch (const pdflib::Failure& e) {
    p->error = e.what();
    p->errorNumber = e.Number();
  } catch (const std::exception& e) {
    p->error = e.what();
    p->errorNumber = PDF_ERRNUM_GENERAL;
  } catch (...) {
    p->error = "Unexpected internal error";
    p->errorNumber = PDF_ERRNUM_GENERAL;
  }
  // For example, PDF_findfont fails with an unknown name, Written() is unchanged, and the document
  // goes on; had bytes been written, it fails like any other call. With no document open the error
  // is stored but nothing is marked.
  const bool goesOn = after == AfterFailure::kFontMayBeRetried &&
                      (!p->document || p->document->Written() == before);
  if (p->document && p->firstFailure.empty() && !goesOn) {
    p->firstFailure = p->error;
    p->firstFailureNumber = p->errorNumber;
  }
  return Result(-1);
}

std::string Text(const char* s) { return s == nullptr ? std::string() : std::string(s); }

std::string Name(const char* s, int len) {
  if (s == nullptr) throw pdflib::Failure("File name missing");
  if (len < 0) {
    throw pdflib::Failure("Length " + std::to_string(len) + " of the file name is negative");
  }
  // A len of 0 reads up to the first zero byte; a positive len takes exactly that many bytes,
  // which may include a zero.
  std::string name = len > 0 ? std::string(s, static_cast<size_t>(len)) : std::string(s);
  // The system would end the name at a zero byte and open another file.
  if (name.find('\0') != std::string::npos) {
    throw pdflib::Failure("File name contains a zero byte");
  }
  // A name consisting only of the marker is empty afterwards and so refused.
  name = std::string(pdflib::WithoutMarker(name));
  if (name.empty()) throw pdflib::Failure("File name is empty");
  return name;
}

pdflib::Document& OpenDocument(PDF& p) {
  if (!p.document) throw pdflib::Failure("No document is open (PDF_begin_document first)");
  if (!p.firstFailure.empty()) {
    // Later refusals carry the first failure's number, so a caller keeps seeing, say,
    // PDF_ERRNUM_WRITE rather than GENERAL.
    throw pdflib::Failure("Document unusable after an earlier error: " + p.firstFailure,
                          p.firstFailureNumber);
  }
  return *p.document;
}

void NoOptions(const char* optlist) { pdflib::ParseOptions(optlist, pdflib::AcceptedOptions{}); }

bool EnvironmentDeterministic() {
  const char* flag = std::getenv("PIXDOC_PDF_DETERMINISTIC");
  // Only the exact value "1" counts for PIXDOC_PDF_DETERMINISTIC, while SOURCE_DATE_EPOCH counts
  // with any value, even an empty one.
  return (flag != nullptr && std::string(flag) == "1") ||
         std::getenv("SOURCE_DATE_EPOCH") != nullptr;
}

// PDF date text: SOURCE_DATE_EPOCH when set, nothing in deterministic mode,
// else now in local time.
std::string CreationDate(bool deterministic) {
  std::time_t when = 0;
  bool utc = false;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    const long long value = std::strtoll(epoch, &end, 10);
    // An empty, partly non-numeric or negative value yields no date rather than the current time;
    // strtoll itself skips leading white space.
    if (*epoch == '\0' || *end != '\0' || value < 0) return std::string();
    when = static_cast<std::time_t>(value);
    utc = true;
  } else if (deterministic) {
    return std::string();
  } else {
    when = std::time(nullptr);
  }
  std::tm parts{};
  // The epoch is written in UTC and marked Z; the current time is written in local time with its
  // offset.
  if (utc) gmtime_r(&when, &parts);
  else localtime_r(&when, &parts);
  char text[40];
  std::strftime(text, sizeof text, "D:%Y%m%d%H%M%S", &parts);
  std::string date = text;
  if (utc) return date + "Z";
  // tm_gmtoff is seconds east of UTC, so 19800 gives +05'30' and -18000 gives -05'00'.
  const long offset = parts.tm_gmtoff;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld'%02ld'", offset < 0 ? '-' : '+',
                std::labs(offset) / 3600, (std::labs(offset) % 3600) / 60);
  return date + zone;
}

}  // namespace

extern "C" {

PDF* PDF_new(void) {
  try {
    // Returns null when allocation or registration fails; nothing is raised out.
    auto* p = new PDF_s();
    std::lock_guard<std::mutex> lock(g_liveMutex);
    g_live.insert(p);
    return p;
  } catch (...) {
    return nullptr;
  }
}

void PDF_delete(PDF* p) {
  bool removed = false;
  try {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    // The handle leaves the registry before teardown, so an unknown or twice-deleted pointer is
    // simply ignored.
    removed = p != nullptr && g_live.erase(p) != 0;
  } catch (...) {
    removed = false;
  }
  if (!removed) return;
  try {
    // An open document is discarded rather than finished.
    if (p->document) p->document->Discard();
  } catch (...) {
    // Deleting never fails outward; the object goes in any case.
  }
  delete p;
}

const char* PDF_get_errmsg(PDF* p) {
  if (!IsLive(p)) return kInvalidObject;
  try {
    p->errorBuffer = p->error;
    return p->errorBuffer.c_str();
  } catch (...) {
    return "Out of memory";
  }
}

int PDF_get_errnum(PDF* p) {
  // Read without Guard, so asking never alters the stored error.
  if (!IsLive(p)) return PDF_ERRNUM_GENERAL;
  return p->errorNumber;
}

int PDF_set_parameter(PDF* p, const char* key, const char* value) {
  return Guard(p, [&](PDF& pdf) {
    const std::string k = Text(key), v = Text(value);
    // These two keys accept one value each and store nothing.
    if (k == "errorpolicy") {
      if (v != "return") {
        throw pdflib::Failure("Parameter 'errorpolicy' value '" + v +
                              "' is not supported (this library always returns -1 on errors)");
      }
    } else if (k == "textformat") {
      if (v != "utf8") {
        throw pdflib::Failure("Parameter 'textformat' value '" + v + "' is not supported (utf8)");
      }
    } else if (k == "deterministic") {
      if (v != "true" && v != "false") {
        throw pdflib::Failure("Parameter 'deterministic' takes true or false");
      }
      pdf.deterministicParameter = v == "true";
    } else if (k == "iccprofile") {
      // Only the path is stored here; PDF_begin_document passes it on when a PDF/A level is asked
      // for.
      pdf.iccProfile = std::string(pdflib::WithoutMarker(v));
    } else {
      throw pdflib::Failure("Unknown parameter '" + k + "'");
    }
    return 0;
  });
}

int PDF_set_value(PDF* p, const char* key, double value) {
  return Guard(p, [&](PDF& pdf) {
    const std::string k = Text(key);
    if (k == "textrendering") {
      // Written as a negated test so that NaN fails as well, since every comparison with NaN is
      // false.
      if (!(value >= 0 && value <= 7 && value == std::floor(value))) {
        throw pdflib::Failure("Value 'textrendering' must be a whole number from 0 to 7");
      }
      // Both values need an open document, so setting them before PDF_begin_document fails.
      OpenDocument(pdf).SetTextRendering(static_cast<int>(value));
    } else if (k == "horizscaling") {
      OpenDocument(pdf).SetHorizontalScaling(value);
    } else {
      throw pdflib::Failure("Unknown value '" + k + "'");
    }
    return 0;
  });
}

int PDF_set_info(PDF* p, const char* key, const char* value) {
  return Guard(p, [&](PDF& pdf) {
    static const std::set<std::string> keys = {"Creator", "Author", "Title", "Subject",
                                               "Keywords"};
    const std::string k = Text(key);
    if (keys.count(k) == 0) throw pdflib::Failure("Unknown document information key '" + k + "'");
    const std::string v(pdflib::WithoutMarker(Text(value)));
    // Checked now so bad UTF-8 fails this call rather than the document's output; the decoded
    // result is not kept.
    pdflib::DecodeUtf8(v, "Document information");
    auto& info = pdf.settings.info;
    // A repeated key replaces its value in place, keeping the position where it was first set.
    for (auto& entry : info) {
      if (entry.first == k) {
        entry.second = v;
        return 0;
      }
    }
    info.emplace_back(k, v);
    return 0;
  });
}

int PDF_begin_document(PDF* p, const char* filename, int len, const char* optlist) {
  return Guard(p, [&](PDF& pdf) {
    if (pdf.document) throw pdflib::Failure("A document is already open");
    static const pdflib::AcceptedOptions accepted{{}, {"pdfa"}};
    const auto options = pdflib::ParseOptions(optlist, accepted);
    const std::string name = Name(filename, len);
    pdflib::DocumentSettings settings = pdf.settings;
    if (const auto level = options.find("pdfa"); level != options.end()) {
      settings.pdfa = pdflib::ParsePdfALevel(level->second);
      // PDF/A without a profile path is refused before any file is created.
      if (pdf.iccProfile.empty()) {
        throw pdflib::Failure("PDF/A needs an output intent profile: set the parameter "
                              "'iccprofile' before PDF_begin_document");
      }
      settings.iccProfile = pdf.iccProfile;
    }
    // Either the parameter or the environment turns this on; the parameter cannot switch the
    // environment's choice off.
    settings.deterministic = pdf.deterministicParameter || EnvironmentDeterministic();
    settings.date = CreationDate(settings.deterministic);
    // Cleared before construction; if the constructor raises, no document is set and Guard marks
    // nothing.
    pdf.firstFailure.clear();
    pdf.document = std::make_unique<pdflib::Document>(name, settings);
    // Success here is 1, unlike the 0 most other calls return.
    return 1;
  });
}

int PDF_end_document(PDF* p, const char* optlist) {
  return Guard(p, [&](PDF& pdf) {
    if (!pdf.document) throw pdflib::Failure("No document is open");
    // Moved out first, so the handle is left without a document whatever happens and can begin a
    // new one; Guard then records any error without marking a document.
    std::unique_ptr<pdflib::Document> document = std::move(pdf.document);
    const std::string earlier = pdf.firstFailure;
    const int earlierNumber = pdf.firstFailureNumber;
    pdf.firstFailure.clear();
    try {
      if (!earlier.empty()) {
        throw pdflib::Failure("PDF not written after an earlier error: " + earlier, earlierNumber);
      }
      NoOptions(optlist);
      document->End();
    } catch (...) {
      document->Discard();
      throw;
    }
    return 0;
  });
}

int PDF_begin_page_ext(PDF* p, double width, double height, const char* optlist) {
  return Guard(p, [&](PDF& pdf) {
    NoOptions(optlist);
    OpenDocument(pdf).BeginPage(width, height);
    return 0;
  });
}

// "rotate=90" (0, 90, 180 or 270): the page is shown turned clockwise.
int PageRotation(const char* optlist) {
  const auto options = pdflib::ParseOptions(optlist, pdflib::AcceptedOptions{{}, {"rotate"}});
  const auto rotate = options.find("rotate");
  if (rotate == options.end()) return 0;
  const double degrees = pdflib::OptionNumber("rotate", rotate->second);
  // A value such as 45 or -90 is refused.
  if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) {
    throw pdflib::Failure("rotate must be 0, 90, 180 or 270, not " + rotate->second);
  }
  return static_cast<int>(degrees);
}

int PDF_end_page_ext(PDF* p, const char* optlist) {
  return Guard(p, [&](PDF& pdf) {
    // After a failure the closing calls still come; they have nothing to
    // add and must not hide the first error.
    if (pdf.document && !pdf.firstFailure.empty()) return 0;
    const int rotation = PageRotation(optlist);
    OpenDocument(pdf).EndPage(rotation);
    return 0;
  });
}

int PDF_create_bookmark(PDF* p, const char* text, int len, const char* optlist) {
  (void)optlist;
  return Guard(p, [&](PDF& pdf) {
    if (text == nullptr) throw pdflib::Failure("Text missing for PDF_create_bookmark");
    if (len < 0) throw pdflib::Failure("Negative length for PDF_create_bookmark");
    // Name takes care of len, the byte-order marker, empty text and zero bytes.
    const std::string title = Name(text, len);
    // Checked now, so the caller hears of it with the bookmark it made, not
    // when the document is written.
    (void)pdflib::DecodeUtf8(pdflib::WithoutMarker(title), "Bookmark");
    OpenDocument(pdf).AddBookmark(title);
    return 0;
  });
}

int PDF_save(PDF* p) {
  return Guard(p, [&](PDF& pdf) {
    OpenDocument(pdf).SaveState();
    return 0;
  });
}

int PDF_restore(PDF* p) {
  return Guard(p, [&](PDF& pdf) {
    OpenDocument(pdf).RestoreState();
    return 0;
  });
}

int PDF_concat(PDF* p, double a, double b, double c, double d, double e, double f) {
  return Guard(p, [&](PDF& pdf) {
    OpenDocument(pdf).Concat({a, b, c, d, e, f});
    return 0;
  });
}

int PDF_load_image(PDF* p, const char* imagetype, const char* filename, int len,
                   const char* optlist) {
  return Guard(p, [&](PDF& pdf) {
    pdflib::Document& document = OpenDocument(pdf);
    return document.LoadImage(Text(imagetype), Name(filename, len), optlist);
  });
}

int PDF_fit_image(PDF* p, int image, double x, double y, const char* optlist) {
  return Guard(p, [&](PDF& pdf) {
    OpenDocument(pdf).FitImage(image, x, y, optlist);
    return 0;
  });
}

int PDF_close_image(PDF* p, int image) {
  return Guard(p, [&](PDF& pdf) {
    // As in PDF_end_page_ext, closing after a failure quietly succeeds, so the first error remains
    // the one reported.
    if (pdf.document && !pdf.firstFailure.empty()) return 0;
    OpenDocument(pdf).CloseImage(image);
    return 0;
  });
}

int PDF_findfont(PDF* p, const char* fontname, const char* encoding, int embed) {
  return Guard(p, [&](PDF& pdf) {
    pdflib::Document& document = OpenDocument(pdf);
    const std::string enc = Text(encoding);
    if (enc != "unicode") {
      throw pdflib::Failure("Font encoding '" + enc + "' is not supported (unicode)");
    }
    // Only 0 or 1 pass this check; the value goes no further, as only the name reaches FindFont.
    if (embed != 0 && embed != 1) throw pdflib::Failure("embed must be 0 or 1");
    const std::string name(pdflib::WithoutMarker(Text(fontname)));
    if (name.empty()) throw pdflib::Failure("Font name is empty");
    return document.FindFont(name);
  }, AfterFailure::kFontMayBeRetried);
}

int PDF_load_font(PDF* p, const char* fontname, int len, const char* encoding,
                  const char* optlist) {
  return Guard(p, [&](PDF& pdf) {
    pdflib::Document& document = OpenDocument(pdf);
    const std::string enc = Text(encoding);
    if (enc != "unicode") {
      throw pdflib::Failure("Font encoding '" + enc + "' is not supported (unicode)");
    }
    const auto options = pdflib::ParseOptions(optlist, {{"vertical"}, {}});
    const auto vertical = options.find("vertical");
    // Any vertical value other than "true" gives the horizontal font.
    const bool isVertical = vertical != options.end() && vertical->second == "true";
    const std::string name(pdflib::WithoutMarker(Name(fontname, len)));
    if (name.empty()) throw pdflib::Failure("Font name is empty");
    return document.FindFont(name, isVertical);
  }, AfterFailure::kFontMayBeRetried);
}

int PDF_setfont(PDF* p, int font, double fontsize) {
  return Guard(p, [&](PDF& pdf) {
    OpenDocument(pdf).SetFont(font, fontsize);
    return 0;
  });
}

int PDF_setcolor(PDF* p, const char* fstype, const char* colorspace, double c1, double c2,
                 double c3, double c4) {
  return Guard(p, [&](PDF& pdf) {
    (void)c4;
    const std::string type = Text(fstype), space = Text(colorspace);
    // "both" is accepted too; all three accepted types set the same fill colour.
    if (type != "fill" && type != "fillstroke" && type != "both") {
      throw pdflib::Failure("Colour type '" + type + "' is not supported (fill)");
    }
    auto unit = [](double v) {
      if (!(v >= 0 && v <= 1)) throw pdflib::Failure("Colour value outside 0..1");
      return pdflib::Num(v);
    };
    std::string op;
    if (space == "rgb") {
      // For example, rgb with 1, 0 and 0.5 gives "1 0 0.5 rg".
      op = unit(c1) + " " + unit(c2) + " " + unit(c3) + " rg";
    } else if (space == "gray") {
      op = unit(c1) + " g";
    } else {
      throw pdflib::Failure("Colour space '" + space + "' is not supported (rgb, gray)");
    }
    OpenDocument(pdf).SetFillColour(op);
    return 0;
  });
}

int PDF_set_text_pos(PDF* p, double x, double y) {
  return Guard(p, [&](PDF& pdf) {
    OpenDocument(pdf).SetTextPosition(x, y);
    return 0;
  });
}

double PDF_stringwidth(PDF* p, const char* text, int font, double fontsize) {
  // Failure returns -1.0 here, and a failed measurement marks the document failed like any other
  // call.
  return Guard(p, [&](PDF& pdf) {
    if (text == nullptr) throw pdflib::Failure("Text missing for PDF_stringwidth");
    return OpenDocument(pdf).TextWidth(text, font, fontsize);
  });
}

int PDF_show(PDF* p, const char* text) {
  return Guard(p, [&](PDF& pdf) {
    // A null text is shown as the empty string.
    OpenDocument(pdf).Show(Text(text));
    return 0;
  });
}

}  // extern "C"
