#include "src/image/page_recording.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "src/util/disk.h"
#include "src/util/error.h"
#include "src/util/log_text.h"
#include "src/util/paths.h"
#include "src/util/regular_file.h"
#include "src/util/whole_file_write.h"

namespace pixdoc {
namespace {

constexpr const char* kListTag = "pixdoc-page 1";
// A list longer than this is no list this system wrote.
constexpr std::size_t kListLimit = std::size_t{64} << 20;

using Call = std::vector<std::string>;

// The recorder in place, if any, with the slots it stands in front of.
struct Recording {
  PreparedPages pages;
  int frame = 0;
  PdfEntryPoints bound;
  std::vector<Call> calls;
  std::vector<std::pair<std::string, std::uint64_t>> copies;  // name in the folder, size
  std::string failure;  // a copy that could not be made
};
Recording* g_recording = nullptr;

std::string Text(const char* text) { return text == nullptr ? "N" : std::string("S") + text; }
const char* TextArg(const std::string& field) {
  return field == "N" ? nullptr : field.c_str() + 1;
}

std::string Number(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::optional<double> DoubleField(const std::string& field) {
  double value = 0;
  const auto [stop, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error != std::errc() || stop != field.data() + field.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<long long> WholeField(const std::string& field) {
  long long value = 0;
  const auto [stop, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error != std::errc() || stop != field.data() + field.size()) {
    return std::nullopt;
  }
  return value;
}

void Record(Call call) { g_recording->calls.push_back(std::move(call)); }

// The file name the library was given, without the UTF-8 marker in front.
std::string PlainName(const char* name, int len) {
  std::string text = len > 0 ? std::string(name, static_cast<std::size_t>(len)) : std::string(name);
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

std::string ExtensionOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

// Copies the image file the page loads beside the list; returns its name
// there, empty when it could not be copied.
std::string CopyIntoFolder(const std::string& source) {
  Recording& r = *g_recording;
  const std::string name = "page-" + std::to_string(r.frame) + "-" +
                           std::to_string(r.copies.size()) + ExtensionOf(source);
  try {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw Error("图像保存失败!" + source);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Error("图像保存失败!" + source);
    WriteWholeFile(r.pages.folder + name, bytes, 0644, "图像保存失败!" + r.pages.folder + name + " ");
    r.copies.emplace_back(name, bytes.size());
    return name;
  } catch (const std::exception& error) {
    if (r.failure.empty()) r.failure = error.what();
    return {};
  }
}

extern "C" {

int RecSetParameter(PdfHandle p, const char* key, const char* value) {
  Record({"set_parameter", Text(key), Text(value)});
  return g_recording->bound.PDF_set_parameter(p, key, value);
}
int RecSetInfo(PdfHandle p, const char* key, const char* value) {
  Record({"set_info", Text(key), Text(value)});
  return g_recording->bound.PDF_set_info(p, key, value);
}
int RecSetValue(PdfHandle p, const char* key, double value) {
  Record({"set_value", Text(key), Number(value)});
  return g_recording->bound.PDF_set_value(p, key, value);
}
int RecBeginPage(PdfHandle p, double width, double height, const char* optlist) {
  Record({"begin_page", Number(width), Number(height), Text(optlist)});
  return g_recording->bound.PDF_begin_page_ext(p, width, height, optlist);
}
int RecEndPage(PdfHandle p, const char* optlist) {
  Record({"end_page", Text(optlist)});
  return g_recording->bound.PDF_end_page_ext(p, optlist);
}
int RecLoadImage(PdfHandle p, const char* type, const char* name, int len, const char* optlist) {
  const int image = g_recording->bound.PDF_load_image(p, type, name, len, optlist);
  if (image != -1) {
    const std::string copy = CopyIntoFolder(PlainName(name, len));
    Record({"load_image", Text(type), copy, Text(optlist), std::to_string(image)});
  }
  return image;
}
int RecFitImage(PdfHandle p, int image, double x, double y, const char* optlist) {
  Record({"fit_image", std::to_string(image), Number(x), Number(y), Text(optlist)});
  return g_recording->bound.PDF_fit_image(p, image, x, y, optlist);
}
int RecCloseImage(PdfHandle p, int image) {
  Record({"close_image", std::to_string(image)});
  return g_recording->bound.PDF_close_image(p, image);
}
int RecFindFont(PdfHandle p, const char* name, const char* encoding, int embed) {
  const int font = g_recording->bound.PDF_findfont(p, name, encoding, embed);
  Record({"findfont", Text(name), Text(encoding), std::to_string(embed), std::to_string(font)});
  return font;
}
int RecLoadFont(PdfHandle p, const char* name, int len, const char* encoding,
                const char* optlist) {
  const int font = g_recording->bound.PDF_load_font(p, name, len, encoding, optlist);
  const std::string fontName =
      len > 0 ? "S" + std::string(name, static_cast<std::size_t>(len)) : Text(name);
  Record({"load_font", fontName, Text(encoding), Text(optlist), std::to_string(font)});
  return font;
}
int RecSetFont(PdfHandle p, int font, double size) {
  Record({"setfont", std::to_string(font), Number(size)});
  return g_recording->bound.PDF_setfont(p, font, size);
}
int RecSetColor(PdfHandle p, const char* fstype, const char* space, double c1, double c2,
                double c3, double c4) {
  Record({"setcolor", Text(fstype), Text(space), Number(c1), Number(c2), Number(c3), Number(c4)});
  return g_recording->bound.PDF_setcolor(p, fstype, space, c1, c2, c3, c4);
}
int RecSetTextPos(PdfHandle p, double x, double y) {
  Record({"set_text_pos", Number(x), Number(y)});
  return g_recording->bound.PDF_set_text_pos(p, x, y);
}
int RecShow(PdfHandle p, const char* text) {
  Record({"show", Text(text)});
  return g_recording->bound.PDF_show(p, text);
}
int RecSave(PdfHandle p) {
  Record({"save"});
  return g_recording->bound.PDF_save(p);
}
int RecRestore(PdfHandle p) {
  Record({"restore"});
  return g_recording->bound.PDF_restore(p);
}
int RecConcat(PdfHandle p, double a, double b, double c, double d, double e, double f) {
  Record({"concat", Number(a), Number(b), Number(c), Number(d), Number(e), Number(f)});
  return g_recording->bound.PDF_concat(p, a, b, c, d, e, f);
}

}  // extern "C"

std::string JoinLine(const Call& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    line += EscapeLogText(fields[i]);
  }
  line += '\n';
  return line;
}

Call SplitLine(std::string_view line) {
  Call fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(UnescapeLogText(line.substr(start, tab - start)));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

// How many fields each call has, its name included.
std::size_t FieldCount(const std::string& name) {
  static const std::map<std::string, std::size_t> counts = {
      {"set_parameter", 3}, {"set_info", 3},    {"set_value", 3},    {"begin_page", 4},
      {"end_page", 2},      {"load_image", 5},  {"fit_image", 5},    {"close_image", 2},
      {"findfont", 5},      {"load_font", 5},   {"setfont", 3},      {"setcolor", 7},
      {"set_text_pos", 3},  {"show", 2},        {"save", 1},         {"restore", 1},
      {"concat", 7}};
  const auto it = counts.find(name);
  return it == counts.end() ? 0 : it->second;
}

// Whether every field of the call reads as what its place holds.
bool WellFormed(const Call& call) {
  if (call.empty() || FieldCount(call[0]) != call.size()) return false;
  const std::string& name = call[0];
  auto text = [&](std::size_t i) { return call[i] == "N" || call[i].starts_with("S"); };
  auto real = [&](std::size_t i) { return DoubleField(call[i]).has_value(); };
  auto whole = [&](std::size_t i) { return WholeField(call[i]).has_value(); };
  if (name == "set_parameter" || name == "set_info") return text(1) && text(2);
  if (name == "set_value") return text(1) && real(2);
  if (name == "begin_page") return real(1) && real(2) && text(3);
  if (name == "end_page" || name == "show") return text(1);
  if (name == "load_image") {
    return text(1) && !call[2].empty() && call[2].find('/') == std::string::npos && text(3) &&
           whole(4);
  }
  if (name == "fit_image") return whole(1) && real(2) && real(3) && text(4);
  if (name == "close_image") return whole(1);
  if (name == "findfont") return text(1) && text(2) && whole(3) && whole(4);
  if (name == "load_font") return text(1) && text(2) && text(3) && whole(4);
  if (name == "setfont") return whole(1) && real(2);
  if (name == "setcolor") return text(1) && text(2) && real(3) && real(4) && real(5) && real(6);
  if (name == "set_text_pos") return real(1) && real(2);
  if (name == "concat") {
    for (std::size_t i = 1; i < 7; ++i) {
      if (!real(i)) return false;
    }
  }
  return true;
}

std::string ParamsLine(const imaging::FrameParams& p, bool layered, int turn, bool withoutText,
                       bool turnUnsure) {
  return JoinLine({std::to_string(p.width), std::to_string(p.height),
                   std::to_string(p.xResolution), std::to_string(p.yResolution),
                   std::to_string(p.bitsPerSample), std::to_string(p.samplesPerPixel),
                   layered ? "1" : "0", std::to_string(turn), withoutText ? "1" : "0",
                   turnUnsure ? "1" : "0"});
}

// The image handle a recorded "masked=N" names, renumbered.
std::string RenumberMask(const std::string& optlist, const std::map<long long, int>& images) {
  const std::string tag = "masked=";
  const std::size_t at = optlist.find(tag);
  if (at == std::string::npos) return optlist;
  std::size_t end = at + tag.size();
  while (end < optlist.size() && optlist[end] >= '0' && optlist[end] <= '9') ++end;
  const auto recorded = WholeField(optlist.substr(at + tag.size(), end - at - tag.size()));
  const auto it = recorded ? images.find(*recorded) : images.end();
  if (it == images.end()) return optlist;
  return optlist.substr(0, at) + tag + std::to_string(it->second) + optlist.substr(end);
}

}  // namespace

std::string PreparedPageFile(const PreparedPages& pages, int frame) {
  return pages.folder + "page-" + std::to_string(frame);
}

PageRecorder::PageRecorder(const PreparedPages& pages, int frame) {
  if (g_recording != nullptr) throw Error("页面记录已在进行!");
  g_recording = new Recording{.pages = pages, .frame = frame, .bound = PdfApi()};
  PdfEntryPoints slots = PdfApi();
  slots.PDF_set_parameter = RecSetParameter;
  slots.PDF_set_info = RecSetInfo;
  slots.PDF_set_value = RecSetValue;
  slots.PDF_begin_page_ext = RecBeginPage;
  slots.PDF_end_page_ext = RecEndPage;
  slots.PDF_load_image = RecLoadImage;
  slots.PDF_fit_image = RecFitImage;
  slots.PDF_close_image = RecCloseImage;
  slots.PDF_findfont = RecFindFont;
  slots.PDF_load_font = RecLoadFont;
  slots.PDF_setfont = RecSetFont;
  slots.PDF_setcolor = RecSetColor;
  slots.PDF_set_text_pos = RecSetTextPos;
  slots.PDF_show = RecShow;
  slots.PDF_save = RecSave;
  slots.PDF_restore = RecRestore;
  slots.PDF_concat = RecConcat;
  bound_ = ReplacePdfApi(slots);
}

PageRecorder::~PageRecorder() {
  ReplacePdfApi(bound_);
  delete g_recording;
  g_recording = nullptr;
}

void PageRecorder::Save(const imaging::FrameParams& params, bool layered, int turn,
                        bool withoutText, bool turnUnsure) {
  const Recording& r = *g_recording;
  if (!r.failure.empty()) throw Error(r.failure);
  std::string text = JoinLine({kListTag});
  text += JoinLine({r.pages.key});
  text += ParamsLine(params, layered, turn, withoutText, turnUnsure);
  Call copies = {"copies"};
  for (const auto& [name, size] : r.copies) {
    copies.push_back(name);
    copies.push_back(std::to_string(size));
  }
  text += JoinLine(copies);
  for (const Call& call : r.calls) text += JoinLine(call);
  text += JoinLine({"end"});
  const std::string file = PreparedPageFile(r.pages, r.frame);
  WriteWholeFile(file, text, 0644, "PDF文件保存失败!" + file + " ");
}

std::optional<PreparedPage> ReadPreparedPage(const PreparedPages& pages, int frame) {
  const RegularFileText file = ReadRegularFile(PreparedPageFile(pages, frame), "页面记录文件",
                                               kListLimit);
  if (!file.failure.empty() || file.missing || file.notAFile) return std::nullopt;
  std::vector<Call> lines;
  std::size_t start = 0;
  while (start < file.text.size()) {
    const std::size_t end = file.text.find('\n', start);
    if (end == std::string::npos) return std::nullopt;  // cut short
    lines.push_back(SplitLine(std::string_view(file.text).substr(start, end - start)));
    start = end + 1;
  }
  if (lines.size() < 5 || lines[0] != Call{kListTag} || lines[1] != Call{pages.key} ||
      lines.back() != Call{"end"} || lines[2].size() != 10 || lines[3].empty() ||
      lines[3][0] != "copies" || lines[3].size() % 2 != 1) {
    return std::nullopt;
  }
  PreparedPage page;
  std::vector<long long> numbers;
  for (const std::string& field : lines[2]) {
    const auto value = WholeField(field);
    if (!value || *value < 0 || *value > 0x7fffffff) return std::nullopt;
    numbers.push_back(*value);
  }
  page.params.width = static_cast<int>(numbers[0]);
  page.params.height = static_cast<int>(numbers[1]);
  page.params.xResolution = static_cast<int>(numbers[2]);
  page.params.yResolution = static_cast<int>(numbers[3]);
  page.params.bitsPerSample = static_cast<int>(numbers[4]);
  page.params.samplesPerPixel = static_cast<int>(numbers[5]);
  page.layered = numbers[6] == 1;
  page.turn = static_cast<int>(numbers[7]);
  page.withoutText = numbers[8] == 1;
  page.turnUnsure = numbers[9] == 1;
  // Every copy is there with the size it was written with.
  std::map<std::string, bool> copies;
  for (std::size_t i = 1; i + 1 < lines[3].size(); i += 2) {
    const std::string& name = lines[3][i];
    const auto size = WholeField(lines[3][i + 1]);
    if (name.empty() || name.find('/') != std::string::npos || !size) return std::nullopt;
    if (PathKind(pages.folder + name) != 1 ||
        FileSize64(pages.folder + name, {.missingAsZero = true}) !=
            static_cast<std::uint64_t>(*size)) {
      return std::nullopt;
    }
    copies[name] = true;
  }
  for (std::size_t i = 4; i + 1 < lines.size(); ++i) {
    if (!WellFormed(lines[i])) return std::nullopt;
    if (lines[i][0] == "load_image" && copies.count(lines[i][2]) == 0) return std::nullopt;
    page.calls.push_back(std::move(lines[i]));
  }
  return page;
}

void ReplayPreparedPage(PdfHandle pdf, const PreparedPages& pages, const PreparedPage& page) {
  const PdfEntryPoints& api = PdfApi();
  std::map<long long, int> images;
  std::map<long long, int> fonts;
  auto image = [&](const std::string& field) {
    const long long recorded = *WholeField(field);
    const auto it = images.find(recorded);
    return it == images.end() ? static_cast<int>(recorded) : it->second;
  };
  auto font = [&](const std::string& field) {
    const long long recorded = *WholeField(field);
    const auto it = fonts.find(recorded);
    return it == fonts.end() ? static_cast<int>(recorded) : it->second;
  };
  auto real = [](const std::string& field) { return *DoubleField(field); };
  for (const Call& c : page.calls) {
    const std::string& name = c[0];
    if (name == "set_parameter") {
      api.PDF_set_parameter(pdf, TextArg(c[1]), TextArg(c[2]));
    } else if (name == "set_info") {
      api.PDF_set_info(pdf, TextArg(c[1]), TextArg(c[2]));
    } else if (name == "set_value") {
      api.PDF_set_value(pdf, TextArg(c[1]), real(c[2]));
    } else if (name == "begin_page") {
      api.PDF_begin_page_ext(pdf, real(c[1]), real(c[2]), TextArg(c[3]));
    } else if (name == "end_page") {
      api.PDF_end_page_ext(pdf, TextArg(c[1]));
    } else if (name == "load_image") {
      const std::string file = pages.folder + c[2];
      const std::string options =
          c[3] == "N" ? std::string() : RenumberMask(c[3].substr(1), images);
      const std::string utf8 = PdfUtf8(file);
      const int loaded = api.PDF_load_image(pdf, TextArg(c[1]), utf8.c_str(), 0,
                                            c[3] == "N" ? nullptr : options.c_str());
      if (loaded == -1) throw Error("图像加载失败!" + file + " " + PdfErrorText(pdf));
      images[*WholeField(c[4])] = loaded;
    } else if (name == "fit_image") {
      api.PDF_fit_image(pdf, image(c[1]), real(c[2]), real(c[3]), TextArg(c[4]));
    } else if (name == "close_image") {
      api.PDF_close_image(pdf, image(c[1]));
    } else if (name == "findfont") {
      fonts[*WholeField(c[4])] = api.PDF_findfont(pdf, TextArg(c[1]), TextArg(c[2]),
                                                  static_cast<int>(*WholeField(c[3])));
    } else if (name == "load_font") {
      fonts[*WholeField(c[4])] = api.PDF_load_font(pdf, TextArg(c[1]), 0, TextArg(c[2]),
                                                   TextArg(c[3]));
    } else if (name == "setfont") {
      api.PDF_setfont(pdf, font(c[1]), real(c[2]));
    } else if (name == "setcolor") {
      api.PDF_setcolor(pdf, TextArg(c[1]), TextArg(c[2]), real(c[3]), real(c[4]), real(c[5]),
                       real(c[6]));
    } else if (name == "set_text_pos") {
      api.PDF_set_text_pos(pdf, real(c[1]), real(c[2]));
    } else if (name == "show") {
      api.PDF_show(pdf, TextArg(c[1]));
    } else if (name == "save") {
      api.PDF_save(pdf);
    } else if (name == "restore") {
      api.PDF_restore(pdf);
    } else if (name == "concat") {
      api.PDF_concat(pdf, real(c[1]), real(c[2]), real(c[3]), real(c[4]), real(c[5]),
                     real(c[6]));
    }
  }
}

}  // namespace pixdoc
