#include "src/ocr/layout/layout_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/os/file_descriptor.h"
#include "src/util/error.h"
#include "src/util/paths.h"
#include "src/util/regular_file.h"
#include "src/util/whole_file_write.h"

namespace pixdoc::ocr {

namespace {

constexpr char kEmptyDocument[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Data/>";
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration;

// Encodings that pugixml decodes for us: every Unicode form it recognises by
// a byte-order mark or the first bytes, and ISO-8859-1 by the declaration.
bool IsReadableEncoding(std::string_view declared) {
  static constexpr std::array<std::string_view, 13> kNames = {
      "utf-8",  "utf8",     "utf-16",     "utf-16le", "utf-16be", "utf-32",  "ucs-2",
      "ucs-4",  "us-ascii", "ascii",      "iso-8859-1", "latin1", "iso_8859-1"};
  const std::string name = LowerAscii(TrimBlanks(declared));
  for (std::string_view known : kNames) {
    if (name == known) return true;
  }
  return false;
}

// The declaration kept in memory always says what Save writes.
void DeclareUtf8(pugi::xml_document& xml) {
  pugi::xml_node declaration = xml.first_child();
  if (declaration.type() != pugi::node_declaration) {
    declaration = xml.prepend_child(pugi::node_declaration);
    declaration.set_name("xml");
  }
  auto set = [&](const char* name, const char* value) {
    pugi::xml_attribute attribute = declaration.attribute(name);
    if (!attribute) attribute = declaration.append_attribute(name);
    attribute.set_value(value);
  };
  set("version", "1.0");
  set("encoding", "utf-8");
}

class StringWriter : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
  std::string text;
};

[[noreturn]] void RaiseLoadFailure(const std::string& origin, const std::string& reason) {
  throw Error("OCR文档加载失败!" + origin + "," + reason);
}

// Reads at most kMaxLayoutFileBytes + 1 bytes, so that a file larger than
// the limit (or one that grows while it is read) is refused without ever
// holding more than that in memory, whatever size the file claims. The open
// does not wait: a named pipe under the name is refused, not waited on.
std::string ReadBounded(const std::string& path) {
  os::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.Get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw Error("文件不存在!" + path);
    throw Error("文件读取失败!" + path + "," + std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) throw Error("文件读取失败!" + path + "," + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) {
    throw Error("文件读取失败!" + path + "," + EntryKindText(info.st_mode) + ",不是普通文件");
  }
  const auto tooLarge = [&] {
    RaiseLoadFailure(path, "larger than " + std::to_string(kMaxLayoutFileBytes) + " bytes");
  };
  if (static_cast<std::uint64_t>(info.st_size) > kMaxLayoutFileBytes) tooLarge();

  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Error("文件读取失败!" + path + "," + std::strerror(errno));
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
    if (bytes.size() > kMaxLayoutFileBytes) tooLarge();
  }
  return bytes;
}

// Visits every node of the document in document order without recursion
// (a document may nest deeper than the stack allows), with its depth (the
// root element is at 1), until `visit` returns false.
template <typename Visit>
void WalkNodes(const pugi::xml_document& xml, Visit visit) {
  int depth = 1;
  pugi::xml_node node = xml.first_child();
  while (node) {
    if (!visit(node, depth)) return;
    if (node.first_child()) {
      node = node.first_child();
      ++depth;
      continue;
    }
    while (node && !node.next_sibling()) {
      node = node.parent();
      --depth;
    }
    if (node) node = node.next_sibling();
  }
}

// Whether an element lies deeper than `limit`; the walk stops at the first.
bool NestedDeeperThan(const pugi::xml_document& xml, int limit) {
  bool deeper = false;
  WalkNodes(xml, [&](pugi::xml_node node, int depth) {
    deeper = node.type() == pugi::node_element && depth > limit;
    return !deeper;
  });
  return deeper;
}

// Whether `text`, with its character references not yet replaced, holds a
// reference to character 0 ("&#0;", "&#x00;" ...). The parser would turn it
// into a NUL that ends the text there, silently cutting a word short.
bool HasNulReference(const char* text) {
  for (const char* at = std::strstr(text, "&#"); at; at = std::strstr(at + 2, "&#")) {
    const char* digit = at + 2;
    if (*digit == 'x' || *digit == 'X') ++digit;
    const char* end = digit;
    while (*end == '0') ++end;
    if (end > digit && *end == ';') return true;
  }
  return false;
}

// Where the document's text (attribute values and element text, references
// left as written) refers to character 0: "element Word attribute Text";
// empty when nowhere.
std::string NulReferencePlace(const pugi::xml_document& raw) {
  std::string place;
  WalkNodes(raw, [&](pugi::xml_node node, int) {
    if (node.type() == pugi::node_element) {
      for (const pugi::xml_attribute attribute : node.attributes()) {
        if (HasNulReference(attribute.value())) {
          place = std::string("element ") + node.name() + " attribute " + attribute.name();
          return false;
        }
      }
    } else if (node.type() == pugi::node_pcdata && HasNulReference(node.value())) {
      place = std::string("element ") + node.parent().name() + " text";
      return false;
    }
    return true;
  });
  return place;
}

}  // namespace

void LayoutDocument::Reset() {
  pugi::xml_document fresh;
  // The constant always parses; a failure here would be a broken build.
  if (!fresh.load_string(kEmptyDocument, kParseOptions)) throw Error("OCR文档创建失败!");
  xml_ = std::move(fresh);
}

void LayoutDocument::Load(const std::string& path) { LoadText(ReadBounded(path), path); }

void LayoutDocument::LoadText(std::string_view xml, const std::string& origin) {
  if (xml.size() > kMaxLayoutFileBytes) {
    RaiseLoadFailure(origin, "larger than " + std::to_string(kMaxLayoutFileBytes) + " bytes");
  }
  // A NUL cannot stand in a word: the document is refused rather than
  // placing a word cut short. Seen only with references left unreplaced,
  // in a parse of its own that is gone before the real one is made.
  {
    pugi::xml_document raw;
    if (raw.load_buffer(xml.data(), xml.size(), kParseOptions & ~pugi::parse_escapes,
                        pugi::encoding_auto)) {
      const std::string place = NulReferencePlace(raw);
      if (!place.empty()) RaiseLoadFailure(origin, "a character reference to NUL in " + place);
    }
  }
  pugi::xml_document loaded;
  const pugi::xml_parse_result result =
      loaded.load_buffer(xml.data(), xml.size(), kParseOptions, pugi::encoding_auto);
  if (!result) {
    std::ostringstream reason;
    reason << result.description() << " at byte " << result.offset;
    RaiseLoadFailure(origin, reason.str());
  }
  // The parser takes several top-level elements as they come; a document
  // has exactly one.
  int roots = 0;
  for (pugi::xml_node top : loaded.children()) roots += top.type() == pugi::node_element;
  if (roots == 0) RaiseLoadFailure(origin, "no root element");
  if (roots > 1) RaiseLoadFailure(origin, "more than one root element");
  if (NestedDeeperThan(loaded, kMaxLayoutDepth)) {
    RaiseLoadFailure(origin,
                     "elements nested deeper than " + std::to_string(kMaxLayoutDepth) + " levels");
  }
  const pugi::xml_node declaration = loaded.first_child();
  if (declaration.type() == pugi::node_declaration) {
    const pugi::xml_attribute encoding = declaration.attribute("encoding");
    if (encoding && !IsReadableEncoding(encoding.value())) {
      RaiseLoadFailure(origin, std::string("unsupported encoding ") + encoding.value());
    }
  }
  DeclareUtf8(loaded);
  xml_ = std::move(loaded);
}

std::string LayoutDocument::XmlText() const {
  if (IsEmpty()) return {};
  StringWriter writer;
  xml_.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
  return writer.text;
}

void LayoutDocument::Save(const std::string& path) const {
  WriteWholeFile(path, XmlText(), 0644, "文件写入失败!" + path + ",");
}

}  // namespace pixdoc::ocr
