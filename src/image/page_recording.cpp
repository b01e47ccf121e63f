/*
 * Records the PDF library calls that draw one page and replays them into a document. PageRecorder
 * swaps the library's entry points for the Rec wrappers, which log each call as text fields,
 * forward it and copy every loaded image into the pages' folder; Save writes that log as the list
 * "page-<frame>", ending in a SHA-256 of all before it. ReadPreparedPage accepts a list only when
 * that digest, its tag, key and frame, and each copy's size and digest match, and
 * ReplayPreparedPage reissues its calls with image and font handles renumbered. All recording
 * state lives in g_recording, so one recorder is active at a time and Save must come before its
 * destruction.
 */
#include "src/image/page_recording.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/os/file_descriptor.h"
#include "src/store/sha256.h"
#include "src/util/error.h"
#include "src/util/log_text.h"

namespace pixdoc {
namespace {

// First line of every list; ReadPreparedPage refuses a list whose first line differs, so a list of
// another layout is never read.
constexpr const char* kListTag = "pixdoc-page 2";
// A list longer than this is no list this system wrote.
constexpr std::size_t kListLimit = std::size_t{64} << 20;

using Call = std::vector<std::string>;

// A copy as the list states it.
struct CopyFacts {
  // page-<frame>-<index><extension>, as CopyIntoFolder makes it; ReadPreparedPage requires the
  // page-<frame>- prefix.
  std::string name;  // in the pages' folder
  // The copy is read back with this as its limit and must have exactly this many bytes.
  std::uint64_t size = 0;
  std::string digest;  // SHA-256, hex
};

// The recorder in place, if any, with the slots it stands in front of.
struct Recording {
  // Its folder is where lists and copies go; its key is written as the list's second line.
  PreparedPages pages;
  // The list's name and every copy's name carry this number.
  int frame = 0;
  os::FileDescriptor folder;  // the pages' folder, opened without following a link
  // The entry points in place when recording began; every Rec wrapper forwards to these rather
  // than to the set now installed, which holds the wrappers themselves.
  PdfEntryPoints bound;
  // One entry per call in call order: the call's name, then its fields as Text and Number encode
  // them.
  std::vector<Call> calls;
  // In the order made; the count so far gives the next copy its index.
  std::vector<CopyFacts> copies;
  // Only the first failure is kept; Save raises it instead of writing a list.
  std::string failure;  // a copy that could not be made
};
// The Rec wrappers are plain C functions and reach the recording only through this; the
// PageRecorder constructor sets it and its destructor clears it, so at most one recorder is
// active.
Recording* g_recording = nullptr;

// Hex SHA-256 of the bytes, as written into the copies line and the end line.
std::string DigestOf(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return HexDigest(hash.Finish());
}

// ASCII digits only, and at least one: "12" is a number, "" and "1a" are not.
bool IsNumber(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Opens the pages' folder (PreparedPages::folder) without following a link
// from the pages root down; not open (errno set) when a part is a link, no
// folder, or missing.
os::FileDescriptor OpenPagesFolder(const std::string& folder) {
  // Split at slashes; empty parts from doubled or trailing slashes are dropped, so
  // "/data/pages//7/" gives data, pages, 7.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < folder.size()) {
    std::size_t slash = folder.find('/', start);
    if (slash == std::string::npos) slash = folder.size();
    if (slash > start) parts.push_back(folder.substr(start, slash - start));
    start = slash + 1;
  }
  // An empty name, or one of slashes only, names no folder.
  if (parts.empty()) {
    errno = ENOENT;
    return os::FileDescriptor();
  }
  // The pages root: the last part whose name is no number (the folder itself
  // when its own name is none), the first part when all are numbers.
  std::size_t root = parts.size() - 1;
  while (root > 0 && IsNumber(parts[root])) --root;
  // For "/data/pages/7/3" the root is pages: "/data/" is opened by an ordinary open that follows
  // links, then pages, 7 and 3 are opened one by one with O_NOFOLLOW.
  std::string above = folder.starts_with("/") ? "/" : "";
  for (std::size_t i = 0; i < root; ++i) above += parts[i] + "/";
  // With nothing above the root the walk starts at the working directory.
  os::FileDescriptor at(::open(above.empty() ? "." : above.c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A failed openat leaves the descriptor closed, ending the loop with that openat's errno for the
  // caller.
  for (std::size_t i = root; i < parts.size() && at.IsOpen(); ++i) {
    // Dot parts are refused outright, since ".." would lead back above the root.
    if (parts[i] == "." || parts[i] == "..") {
      errno = EINVAL;
      return os::FileDescriptor();
    }
    at = os::FileDescriptor(
        ::openat(at.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return at;
}

// Writes `bytes` under `name` in the folder: a new file of a name of its
// own (created exclusively, so nothing planted is written through), renamed
// onto `name`. Raises `failure` + the system's reason. Nothing is flushed to
// the disk: a file a crash left short no longer proves itself.
void WriteIntoFolder(int folder, const std::string& name, std::string_view bytes,
                     const std::string& failure) {
  // Six random bytes, each reduced to one hex digit, name the staged file, for example
  // ".page-3.4f0a9c" for "page-3".
  unsigned char random[6];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    throw Error(failure + std::strerror(errno));
  }
  std::string staged = "." + name + ".";
  for (const unsigned char c : random) staged += "0123456789abcdef"[c % 16];
  // O_EXCL refuses any name already present, a link included, so the bytes only ever go into a
  // file this call created.
  os::FileDescriptor out(::openat(folder, staged.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!out.IsOpen()) throw Error(failure + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(out.Get(), bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried; a short write continues from where it stopped.
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // errno is taken before unlinkat, which may change it, so the reason raised is the write's.
      const int error = errno;
      ::unlinkat(folder, staged.c_str(), 0);
      throw Error(failure + std::strerror(error));
    }
    done += static_cast<std::size_t>(wrote);
  }
  // A failed close counts as a failed write; renameat then puts the whole file under `name` in one
  // step, replacing any earlier file, so a reader sees either the old file or the whole new one.
  if (!out.Close() || ::renameat(folder, staged.c_str(), folder, name.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(folder, staged.c_str(), 0);
    throw Error(failure + std::strerror(error));
  }
}

// The regular file `name` in the folder, read whole through one descriptor
// opened without following a link; nothing when it is missing, anything
// but a regular file, larger than `limit`, or cannot be read.
std::optional<std::string> ReadFromFolder(int folder, const std::string& name,
                                          std::uint64_t limit) {
  // O_NONBLOCK keeps the open from waiting on a FIFO under the name; the S_ISREG check then
  // refuses it.
  const os::FileDescriptor in(
      ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  // The size from fstat is only a first check and a reservation hint.
  if (!in.IsOpen() || ::fstat(in.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > limit) {
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(in.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // The limit is checked again while reading, since the file may have grown after fstat; a file
    // of exactly `limit` bytes passes.
    if (bytes.size() > limit) return std::nullopt;
  }
  return bytes;
}

// A possibly null C string: null becomes "N", any other text "S" and the text, so "" ("S") stays
// apart from null; TextArg undoes it by pointing past the S.
std::string Text(const char* text) { return text == nullptr ? "N" : std::string("S") + text; }
const char* TextArg(const std::string& field) {
  return field == "N" ? nullptr : field.c_str() + 1;
}

// std::to_chars gives the shortest form that reads back to the same double, so a replayed value
// equals the recorded one: 0.5 becomes "0.5".
std::string Number(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Only a field that from_chars consumes whole: "1.5" passes, "1.5x", " 1" and "" do not.
std::optional<double> DoubleField(const std::string& field) {
  double value = 0;
  const auto [stop, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error != std::errc() || stop != field.data() + field.size()) {
    return std::nullopt;
  }
  return value;
}

// As DoubleField for integers; a value out of long long's range fails through from_chars' error.
std::optional<long long> WholeField(const std::string& field) {
  long long value = 0;
  const auto [stop, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error != std::errc() || stop != field.data() + field.size()) {
    return std::nullopt;
  }
  return value;
}

// Precondition: a PageRecorder is active, since g_recording is dereferenced unchecked.
void Record(Call call) { g_recording->calls.push_back(std::move(call)); }

// The file name the library was given, without the UTF-8 marker in front.
std::string PlainName(const char* name, int len) {
  // A positive len gives the name's length in bytes; otherwise it is read up to its terminating
  // zero.
  std::string text = len > 0 ? std::string(name, static_cast<std::size_t>(len)) : std::string(name);
  // The three bytes EF BB BF are the UTF-8 byte order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

// The extension with its dot, or nothing: "a/b.jp2" gives ".jp2", "a.d/b" and "b" give nothing.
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
  // Frame 3's third copy of "x.jb2" is "page-3-2.jb2": the index is the count of copies made
  // before it.
  const std::string name = "page-" + std::to_string(r.frame) + "-" +
                           std::to_string(r.copies.size()) + ExtensionOf(source);
  // Errors end here instead of leaving through the wrapper the library called; the load itself has
  // already succeeded and its handle is returned either way.
  try {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw Error("图像保存失败!" + source);
    // The whole file is held in memory: its bytes are written, counted and digested from this one
    // string.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Error("图像保存失败!" + source);
    WriteIntoFolder(r.folder.Get(), name, bytes, "图像保存失败!" + r.pages.folder + name + " ");
    r.copies.push_back({name, bytes.size(), DigestOf(bytes)});
    return name;
  } catch (const std::exception& error) {
    // The empty name returned makes the recorded load_image one that WellFormed would refuse, but
    // Save raises the kept failure before any list is written.
    if (r.failure.empty()) r.failure = error.what();
    return {};
  }
}

// Writes `bytes` to the work file `file` (in the private temporary folder),
// a new file in place of any earlier one of the name.
void WriteWorkFile(const std::string& file, std::string_view bytes) {
  const std::string failure = "图像保存失败!" + file + " ";
  // Any earlier file of the name is removed first so the exclusive create can succeed; O_EXCL with
  // O_NOFOLLOW still refuses one that appears between the two calls, and 0600 keeps it to the
  // owner.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) throw Error(failure + std::strerror(errno));
  os::FileDescriptor out(
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.IsOpen()) throw Error(failure + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(out.Get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure.
    if (wrote <= 0) throw Error(failure + std::strerror(errno));
    done += static_cast<std::size_t>(wrote);
  }
  if (!out.Close()) throw Error(failure + std::strerror(errno));
}

extern "C" {

// Each wrapper records its call, then forwards it to the entry point it stands in front of and
// returns that result unchanged.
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
  // Recorded only after the library accepted it (-1 is failure), with the copy's name in place of
  // the path and the returned handle, which replay maps to its own.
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
  // Font handles are recorded after the call so replay can map the recorded handle to the one it
  // gets.
  const int font = g_recording->bound.PDF_findfont(p, name, encoding, embed);
  Record({"findfont", Text(name), Text(encoding), std::to_string(embed), std::to_string(font)});
  return font;
}
int RecLoadFont(PdfHandle p, const char* name, int len, const char* encoding,
                const char* optlist) {
  const int font = g_recording->bound.PDF_load_font(p, name, len, encoding, optlist);
  // A name given with a length is stored as "S" and those bytes; replay passes it with length 0.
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
  // Fields are escaped by EscapeLogText, joined by tabs and ended by a newline; SplitLine and the
  // newline scan in ReadPreparedPage take lines apart again.
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    line += EscapeLogText(fields[i]);
  }
  line += '\n';
  return line;
}

Call SplitLine(std::string_view line) {
  // One field more than there are tabs, so even an empty line yields one field, and readers may
  // index field 0 of any line.
  Call fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    // With no tab left, tab - start exceeds the rest, so substr takes the rest of the line.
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
  // Unknown names give 0, which no call's size matches, so WellFormed refuses them.
  return it == counts.end() ? 0 : it->second;
}

// Whether every field of the call reads as what its place holds.
bool WellFormed(const Call& call) {
  // The count is checked first, so the checks below may index every field of the call.
  if (call.empty() || FieldCount(call[0]) != call.size()) return false;
  const std::string& name = call[0];
  // Reals and whole numbers must parse whole, which ReplayPreparedPage relies on when it
  // dereferences their parsed values.
  auto text = [&](std::size_t i) { return call[i] == "N" || call[i].starts_with("S"); };
  auto real = [&](std::size_t i) { return DoubleField(call[i]).has_value(); };
  auto whole = [&](std::size_t i) { return WholeField(call[i]).has_value(); };
  if (name == "set_parameter" || name == "set_info") return text(1) && text(2);
  if (name == "set_value") return text(1) && real(2);
  if (name == "begin_page") return real(1) && real(2) && text(3);
  if (name == "end_page" || name == "show") return text(1);
  // The copy's name must be non-empty and hold no slash, so it can only name a file directly in
  // the pages' folder.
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
  // save and restore carry only their name and need no further check.
  return true;
}

std::string ParamsLine(const PreparedFacts& f) {
  // Ten fields, all whole numbers with flags as 0 or 1; ReadPreparedPage requires exactly ten,
  // each in 0..0x7fffffff.
  const imaging::FrameParams& p = f.params;
  return JoinLine({std::to_string(p.width), std::to_string(p.height),
                   std::to_string(p.xResolution), std::to_string(p.yResolution),
                   std::to_string(p.bitsPerSample), std::to_string(p.samplesPerPixel),
                   f.layered ? "1" : "0", std::to_string(f.turn), f.withoutText ? "1" : "0",
                   f.turnUnsure ? "1" : "0"});
}

// The lines of the page's words: "words", then its blocks, lines and words.
std::string WordsLines(const PreparedWords& words) {
  // A line belongs to the block before it and a word to the line before it, so nesting is kept by
  // order alone: words, block, line, word, word, line, word.
  const ocr::OutputPage& page = words.page;
  std::string text = JoinLine({"words", words.recognised ? "1" : "0", std::to_string(page.width),
                               std::to_string(page.height), std::to_string(page.turn)});
  for (const ocr::OutputBlock& block : page.blocks) {
    text += JoinLine({"block"});
    for (const ocr::OutputLine& line : block.lines) {
      text += JoinLine({"line", line.vertical ? "1" : "0"});
      for (const ocr::OutputWord& word : line.words) {
        text += JoinLine({"word", word.text, std::to_string(word.box.left),
                          std::to_string(word.box.top), std::to_string(word.box.right),
                          std::to_string(word.box.bottom), std::to_string(word.confidence),
                          word.blankBefore ? "1" : "0"});
      }
    }
  }
  return text;
}

// An int field, or nothing.
std::optional<int> IntField(const std::string& field) {
  // Refuses values outside ±0x7fffffff: 2147483648 fails, -2147483647 passes.
  const auto value = WholeField(field);
  if (!value || *value < -0x7fffffff || *value > 0x7fffffff) return std::nullopt;
  return static_cast<int>(*value);
}

// A "0" or "1" field, or nothing.
std::optional<bool> FlagField(const std::string& field) {
  // Only these exact texts; "true" or "01" give nothing.
  if (field == "0") return false;
  if (field == "1") return true;
  return std::nullopt;
}

// Reads the words lines from lines[at] on ("words" first) into `words`;
// returns the line after them, or nothing when they are not well formed.
std::optional<std::size_t> ReadWords(const std::vector<Call>& lines, std::size_t at,
                                     PreparedWords& words) {
  // The head holds the recognised flag and the page's width, height and turn.
  const Call& head = lines[at];
  if (head.size() != 5) return std::nullopt;
  const auto recognised = FlagField(head[1]);
  const auto width = IntField(head[2]);
  const auto height = IntField(head[3]);
  const auto turn = IntField(head[4]);
  if (!recognised || !width || !height || !turn) return std::nullopt;
  words.recognised = *recognised;
  words.page.width = *width;
  words.page.height = *height;
  words.page.turn = *turn;
  // The loop ends at the first line that is none of block, line or word in its place; that index
  // is returned and the calls are read from it.
  for (++at; at < lines.size(); ++at) {
    const Call& line = lines[at];
    // Field 0 always exists, SplitLine giving each line at least one field.
    if (line[0] == "block" && line.size() == 1) {
      words.page.blocks.emplace_back();
    } else if (line[0] == "line" && line.size() == 2 && !words.page.blocks.empty()) {
      const auto vertical = FlagField(line[1]);
      if (!vertical) return std::nullopt;
      words.page.blocks.back().lines.push_back({.vertical = *vertical});
    } else if (line[0] == "word" && line.size() == 8 && !words.page.blocks.empty() &&
               !words.page.blocks.back().lines.empty()) {
      ocr::OutputWord word;
      word.text = line[1];
      const auto left = IntField(line[2]);
      const auto top = IntField(line[3]);
      const auto right = IntField(line[4]);
      const auto bottom = IntField(line[5]);
      const auto confidence = IntField(line[6]);
      const auto blank = FlagField(line[7]);
      // A word with empty text is refused, as is any field that does not parse.
      if (word.text.empty() || !left || !top || !right || !bottom || !confidence || !blank) {
        return std::nullopt;
      }
      word.box = {*left, *top, *right, *bottom};
      word.confidence = *confidence;
      word.blankBefore = *blank;
      words.page.blocks.back().lines.back().words.push_back(std::move(word));
    } else {
      break;
    }
  }
  return at;
}

// The image handle a recorded "masked=N" names, renumbered.
std::string RenumberMask(const std::string& optlist, const std::map<long long, int>& images) {
  // With recorded image 3 loaded again as 7, "masked=3 x" becomes "masked=7 x"; only the first
  // masked= is looked at, and a list whose number is unmapped comes back unchanged.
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
  // Folder and name are joined as they stand, with no separator added.
  return pages.folder + "page-" + std::to_string(frame);
}

PageRecorder::PageRecorder(const PreparedPages& pages, int frame) {
  // A second recorder while one is active is refused, since both would share g_recording.
  if (g_recording != nullptr) throw Error("页面记录已在进行!");
  // The folder is opened before anything is swapped, so a failure here leaves the library's entry
  // points as they were.
  os::FileDescriptor folder = OpenPagesFolder(pages.folder);
  if (!folder.IsOpen()) throw Error("PDF文件保存失败!" + pages.folder + " " + std::strerror(errno));
  g_recording = new Recording{
      .pages = pages, .frame = frame, .folder = std::move(folder), .bound = PdfApi()};
  // Starting from the current set, entry points without a wrapper pass through unchanged.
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
  // bound_ keeps what ReplacePdfApi hands back; the destructor puts it back.
  bound_ = ReplacePdfApi(slots);
}

PageRecorder::~PageRecorder() {
  // The entry points are restored before g_recording is freed, so no wrapper runs against a freed
  // recording.
  ReplacePdfApi(bound_);
  delete g_recording;
  g_recording = nullptr;
}

void PageRecorder::Save(const PreparedFacts& facts) {
  // Must be called while the recorder is active.
  const Recording& r = *g_recording;
  // A page with a copy that failed gets no list at all, so a list never names a copy that is
  // absent.
  if (!r.failure.empty()) throw Error(r.failure);
  // Layout: tag, key, frame, the ten facts, the copies line (name, size, digest per copy), an
  // optional angle, optional words, the calls in order, and an end line holding the SHA-256 of
  // everything before it.
  std::string text = JoinLine({kListTag});
  text += JoinLine({r.pages.key});
  text += JoinLine({"frame", std::to_string(r.frame)});
  text += ParamsLine(facts);
  Call copies = {"copies"};
  for (const CopyFacts& copy : r.copies) {
    copies.insert(copies.end(), {copy.name, std::to_string(copy.size), copy.digest});
  }
  text += JoinLine(copies);
  if (facts.angle) text += JoinLine({"angle", Number(*facts.angle)});
  if (facts.words) text += WordsLines(*facts.words);
  for (const Call& call : r.calls) text += JoinLine(call);
  // The digest covers the text up to here, exactly the body ReadPreparedPage hashes.
  text += JoinLine({"end", DigestOf(text)});
  const std::string name = "page-" + std::to_string(r.frame);
  // Staged and renamed like the copies, so a reader finds either the earlier list or the whole new
  // one.
  WriteIntoFolder(r.folder.Get(), name, text, "PDF文件保存失败!" + r.pages.folder + name + " ");
}

std::optional<PreparedPage> ReadPreparedPage(const PreparedPages& pages, int frame) {
  // Any failure below returns nothing rather than raising.
  const os::FileDescriptor folder = OpenPagesFolder(pages.folder);
  if (!folder.IsOpen()) return std::nullopt;
  const std::string prefix = "page-" + std::to_string(frame);
  const std::optional<std::string> file = ReadFromFolder(folder.Get(), prefix, kListLimit);
  if (!file) return std::nullopt;
  // The list proves itself: its last line holds the SHA-256 of the rest.
  const std::string tail = JoinLine({"end", std::string(64, '0')});
  // The end line's length comes from a line of 64 zeros, the length of any hex SHA-256; a file
  // shorter than that one line is refused.
  if (file->size() < tail.size()) return std::nullopt;
  const std::string_view body = std::string_view(*file).substr(0, file->size() - tail.size());
  // The last line must be exactly the end line of the body's own digest.
  if (std::string_view(*file).substr(body.size()) != JoinLine({"end", DigestOf(body)})) {
    return std::nullopt;
  }
  std::vector<Call> lines;
  std::size_t start = 0;
  while (start < body.size()) {
    const std::size_t end = body.find('\n', start);
    // Every body line must end in a newline; the end line starts right after the last one.
    if (end == std::string::npos) return std::nullopt;
    lines.push_back(SplitLine(body.substr(start, end - start)));
    start = end + 1;
  }
  // The page it holds: this frame, of this source made with these settings.
  if (lines.size() < 5 || lines[0] != Call{kListTag} || lines[1] != Call{pages.key} ||
      lines[2] != Call{"frame", std::to_string(frame)} || lines[3].size() != 10 ||
      lines[4].empty() || lines[4][0] != "copies" || lines[4].size() % 3 != 1) {
    // Refused with fewer than five lines (tag, key, frame, facts, copies) or when the copies line
    // is not its name plus whole triples, that is of a size 1 modulo 3.
    return std::nullopt;
  }
  PreparedPage page;
  PreparedFacts& facts = page.facts;
  std::vector<long long> numbers;
  for (const std::string& field : lines[3]) {
    const auto value = WholeField(field);
    // Every facts field must be a whole number in 0..0x7fffffff; negatives are refused.
    if (!value || *value < 0 || *value > 0x7fffffff) return std::nullopt;
    numbers.push_back(*value);
  }
  facts.params.width = static_cast<int>(numbers[0]);
  facts.params.height = static_cast<int>(numbers[1]);
  facts.params.xResolution = static_cast<int>(numbers[2]);
  facts.params.yResolution = static_cast<int>(numbers[3]);
  facts.params.bitsPerSample = static_cast<int>(numbers[4]);
  facts.params.samplesPerPixel = static_cast<int>(numbers[5]);
  // Flags read as true only for exactly 1.
  facts.layered = numbers[6] == 1;
  facts.turn = static_cast<int>(numbers[7]);
  facts.withoutText = numbers[8] == 1;
  facts.turnUnsure = numbers[9] == 1;
  // Every copy is this page's, read without following a link, of the size
  // and SHA-256 it was written with.
  for (std::size_t i = 1; i + 2 < lines[4].size(); i += 3) {
    const std::string& name = lines[4][i];
    const auto size = WholeField(lines[4][i + 1]);
    // The hyphen in the prefix keeps frames apart: for frame 1 it is "page-1-", which "page-12-0"
    // does not begin with; a name seen twice is refused.
    if (!name.starts_with(prefix + "-") || name.find('/') != std::string::npos || !size ||
        *size < 0 || page.copies.count(name) != 0) {
      return std::nullopt;
    }
    // The recorded size is the read limit, so a file grown since is refused.
    std::optional<std::string> bytes =
        ReadFromFolder(folder.Get(), name, static_cast<std::uint64_t>(*size));
    // Size and digest must both match what Save wrote.
    if (!bytes || bytes->size() != static_cast<std::uint64_t>(*size) ||
        DigestOf(*bytes) != lines[4][i + 2]) {
      return std::nullopt;
    }
    page.copies.emplace(name, std::move(*bytes));
  }
  std::size_t at = 5;
  // The angle line is optional and, when present, comes right after the copies line with one real.
  if (at < lines.size() && lines[at][0] == "angle") {
    const auto angle = lines[at].size() == 2 ? DoubleField(lines[at][1]) : std::nullopt;
    if (!angle) return std::nullopt;
    facts.angle = *angle;
    ++at;
  }
  // Words come after any angle; ReadWords returns where the calls begin.
  if (at < lines.size() && lines[at][0] == "words") {
    facts.words.emplace();
    const std::optional<std::size_t> next = ReadWords(lines, at, *facts.words);
    if (!next) return std::nullopt;
    at = *next;
  }
  for (; at < lines.size(); ++at) {
    // Every remaining line must be a well-formed call, so replay may take its parsed fields
    // without checking.
    if (!WellFormed(lines[at])) return std::nullopt;
    // A load must name a copy proven above; replay writes its bytes from page.copies.
    if (lines[at][0] == "load_image" && page.copies.count(lines[at][2]) == 0) return std::nullopt;
    page.calls.push_back(std::move(lines[at]));
  }
  return page;
}

void ReplayPreparedPage(PdfHandle pdf, const PreparedPage& page, WorkFiles& files) {
  const PdfEntryPoints& api = PdfApi();
  int loads = 0;  // the page's copies loaded so far
  // Recorded handle to the handle this document gave; recorded handles are looked up here before
  // use.
  std::map<long long, int> images;
  std::map<long long, int> fonts;
  // A handle never loaded in this replay passes as recorded.
  auto image = [&](const std::string& field) {
    // The dereference relies on WellFormed having checked this field.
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
  // Calls run in recorded order, so each load precedes the calls that use its handle, as it did
  // when recorded.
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
      // The proven bytes in a work file of this conversion's own, in the
      // private temporary folder: nothing in the pages' folder is read again.
      const std::string file =
          files.File("-prepared-" + std::to_string(loads++) + ExtensionOf(c[2]));
      // Each load gets a new work-file name from its running count, keeping the copy's extension.
      WriteWorkFile(file, page.copies.at(c[2]));
      // The option list loses its S and has its masked= handle renumbered; PlaceMixedRasterPage
      // loads a mask before the image it masks, so that mask is already in `images`.
      const std::string options =
          c[3] == "N" ? std::string() : RenumberMask(c[3].substr(1), images);
      const std::string utf8 = PdfUtf8(file);
      const int loaded = api.PDF_load_image(pdf, TextArg(c[1]), utf8.c_str(), 0,
                                            c[3] == "N" ? nullptr : options.c_str());
      // A failed load raises, unlike the other calls, whose results are not checked.
      if (loaded == -1) throw Error("图像加载失败!" + file + " " + PdfErrorText(pdf));
      // A recorded handle used again after a close is mapped afresh by its later load.
      images[*WholeField(c[4])] = loaded;
    } else if (name == "fit_image") {
      api.PDF_fit_image(pdf, image(c[1]), real(c[2]), real(c[3]), TextArg(c[4]));
    } else if (name == "close_image") {
      api.PDF_close_image(pdf, image(c[1]));
    } else if (name == "findfont") {
      // The embed flag is a whole field cast back to int.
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
