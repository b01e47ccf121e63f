/*
 * Builds the parts a PDF/A document needs beyond a plain one: it parses the level name, reads and
 * checks an ICC profile from disk, and writes the profile stream, the output intent and an
 * uncompressed XMP metadata stream through the Writer. ReadIccProfile must come first, because
 * WritePdfAParts embeds its data, channel count and description. The description comes from the
 * profile's tag table and falls back to "Custom". XmpPacket turns the document information pairs
 * and the PDF date into XMP, refusing characters XML cannot carry. WritePdfAParts returns the
 * catalog entries that name the new objects.
 */
#include "helpers/pdflib/pdfa.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "helpers/pdflib/pdf_failure.h"
#include "helpers/pdflib/utf8_text.h"

namespace pdflib {
namespace {

// A profile is a few kilobytes; anything near this is not one.
constexpr size_t kLargestProfile = 1 << 20;

// Folds only ASCII A to Z, so the level names match in any case; every other byte passes through
// unchanged.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Big-endian 32-bit value at byte `at`; each caller first checks that the four bytes are there.
uint32_t Get32(const std::string& d, size_t at) {
  return Be32(reinterpret_cast<const unsigned char*>(d.data() + at));
}

// Reads in 8192-byte chunks and retries a read that a signal interrupted; the descriptor is closed
// on every exit, both failures included.
std::string ReadWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw Failure("Couldn't open ICC profile '" + path + "' (" + std::strerror(errno) + ")");
  }
  std::string data;
  char chunk[8192];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      throw Failure("Couldn't read ICC profile '" + path + "' (" + why + ")");
    }
    if (n == 0) break;
    data.append(chunk, static_cast<size_t>(n));
    // The limit is checked after each chunk, so at most one chunk beyond it is read before the
    // file is refused.
    if (data.size() > kLargestProfile) {
      ::close(fd);
      throw Failure("ICC profile '" + path + "' is larger than " +
                    std::to_string(kLargestProfile) + " bytes");
    }
  }
  ::close(fd);
  return data;
}

// Printable ASCII of the profile's description tag ('desc' of version 2,
// 'mluc' of version 4); empty when there is none.
std::string Description(const std::string& d) {
  // The tag count sits at byte 128 and the tag table starts at 132, right after the 128-byte
  // header.
  if (d.size() < 132) return {};
  const uint32_t tags = Get32(d, 128);
  // Each entry is 12 bytes (signature, offset, size), and the loop stops at the declared count or
  // where the data ends. For example, entry 2 lies at 132 + 24 = 156 and needs bytes up to 168.
  for (uint32_t i = 0; i < tags && 132 + 12 * (uint64_t{i} + 1) <= d.size(); ++i) {
    const size_t entry = 132 + 12 * size_t(i);
    if (d.compare(entry, 4, "desc") != 0) continue;
    const uint64_t at = Get32(d, entry + 4), size = Get32(d, entry + 8);
    // A 'desc' tag that points outside the data, or is too short for a type header, yields no
    // description at all rather than a later tag's.
    if (at + size > d.size() || size < 12) return {};
    std::string text;
    // Version 2 form: the character count is at byte 8 of the tag and the text starts at byte 12;
    // any terminating zero is removed by the printable filter below.
    if (d.compare(at, 4, "desc") == 0) {
      const uint64_t count = Get32(d, at + 8);
      if (12 + count > size) return {};
      text = d.substr(at + 12, count);
    } else if (d.compare(at, 4, "mluc") == 0 && size >= 28) {
      // Version 4 form: the first record's length and offset, counted from the tag start, sit at
      // bytes 20 and 24. Of each two-byte code unit only the second byte is kept, which for ASCII
      // text is the character itself.
      const uint64_t length = Get32(d, at + 20), offset = Get32(d, at + 24);
      if (offset + length > size) return {};
      for (uint64_t k = 0; k + 1 < length; k += 2) text.push_back(d[at + offset + k + 1]);
    }
    std::string printable;
    for (char c : text) {
      if (c >= 0x20 && c <= 0x7E) printable.push_back(c);
    }
    return printable;
  }
  return {};
}

// Text as XML character data; characters XML 1.0 cannot hold are refused
// rather than dropped, since the metadata must say what the document
// information says.
std::string XmlText(const std::string& utf8) {
  // Decoding checks the UTF-8 and yields code points, so the control test sees characters rather
  // than bytes; tab, line feed and carriage return are the controls allowed through.
  for (char32_t c : DecodeUtf8(utf8, "Document information")) {
    if ((c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF) {
      throw Failure("Document information holds a control character, which PDF/A metadata "
                    "cannot carry");
    }
  }
  std::string out;
  // The byte-order marker is dropped, and only &, < and > are escaped, since the text always lands
  // in element content, never in an attribute.
  for (char c : WithoutMarker(utf8)) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out.push_back(c);
  }
  return out;
}

// "D:YYYYMMDDHHmmSS" with "Z" or "+HH'mm'" as XMP writes dates.
std::string XmpDate(const std::string& pdf) {
  // Anything shorter than "D:" plus fourteen digits gives an empty result, and XmpPacket then
  // writes no CreateDate.
  if (pdf.size() < 16 || pdf.compare(0, 2, "D:") != 0) return {};
  std::string date = pdf.substr(2, 4) + "-" + pdf.substr(6, 2) + "-" + pdf.substr(8, 2) + "T" +
                     pdf.substr(10, 2) + ":" + pdf.substr(12, 2) + ":" + pdf.substr(14, 2);
  // A zone of "+05'30'" becomes "+05:30": sign and hours are bytes 0 to 2, minutes are bytes 4 and
  // 5. An unrecognised or missing zone leaves the time without one.
  const std::string zone = pdf.substr(16);
  if (zone == "Z") return date + "Z";
  if (zone.size() >= 6 && (zone[0] == '+' || zone[0] == '-')) {
    return date + zone.substr(0, 3) + ":" + zone.substr(4, 2);
  }
  return date;
}

}  // namespace

PdfALevel ParsePdfALevel(const std::string& text) {
  const std::string level = Lower(text);
  if (level == "pdf/a-1b") return PdfALevel::k1b;
  if (level == "pdf/a-2b") return PdfALevel::k2b;
  if (level == "pdf/a-2u") return PdfALevel::k2u;
  throw Failure("Option 'pdfa' value '" + text + "' is not supported (PDF/A-1b, PDF/A-2b, "
                "PDF/A-2u)");
}

IccProfile ReadIccProfile(const std::string& path, PdfALevel level) {
  IccProfile profile;
  profile.data = ReadWhole(path);
  const std::string& d = profile.data;
  auto bad = [&](const std::string& why) {
    throw Failure("ICC profile '" + path + "' cannot be an output intent: " + why);
  };
  // Header fields used here: size at 0, major version at 8, device class at 12, colour space at
  // 16, 'acsp' at 36. The 132-byte minimum also covers the tag count that Description reads.
  if (d.size() < 132 || d.compare(36, 4, "acsp") != 0) bad("no ICC profile header");
  // The declared size must equal the file's size exactly, so a cut-off or padded file is refused.
  if (Get32(d, 0) != d.size()) bad("its header gives another size than the file has");
  const std::string space = d.substr(16, 4), cls = d.substr(12, 4);
  if (space == "GRAY") profile.components = 1;
  else if (space == "RGB ") profile.components = 3;
  else if (space == "CMYK") profile.components = 4;
  else bad("colour space '" + space + "' is not grey, RGB or CMYK");
  if (cls != "mntr" && cls != "prtr") bad("device class '" + cls + "' is not mntr or prtr");
  const int major = static_cast<unsigned char>(d[8]);
  // A version 4 profile passes for PDF/A-2b or PDF/A-2u but is refused for PDF/A-1b, where 2 is
  // the highest allowed.
  if (major > 4 || (IsPdfA1(level) && major > 2)) {
    bad("version " + std::to_string(major) + " is newer than " +
        (IsPdfA1(level) ? "PDF/A-1 (version 2)" : "PDF/A-2 (version 4)") + " allows");
  }
  profile.description = Description(d);
  // The name must not be empty, because it becomes both OutputConditionIdentifier and Info of the
  // intent.
  if (profile.description.empty()) profile.description = "Custom";
  return profile;
}

std::string XmpPacket(PdfALevel level,
                      const std::vector<std::pair<std::string, std::string>>& info,
                      const std::string& pdfDate) {
  std::string body;
  // Part and conformance follow the level: k1b gives 1 and B, k2b gives 2 and B, k2u gives 2 and
  // U.
  body += "<pdfaid:part>" + std::string(IsPdfA1(level) ? "1" : "2") + "</pdfaid:part>";
  body += "<pdfaid:conformance>" + std::string(level == PdfALevel::k2u ? "U" : "B") +
          "</pdfaid:conformance>";
  // XmlText checks every value, even those whose key has no XMP element here, so such a value can
  // still make the packet fail. Elements appear in the order the keys were set.
  for (const auto& [key, value] : info) {
    const std::string text = XmlText(value);
    if (key == "Title") {
      body += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + text +
              "</rdf:li></rdf:Alt></dc:title>";
    } else if (key == "Author") {
      body += "<dc:creator><rdf:Seq><rdf:li>" + text + "</rdf:li></rdf:Seq></dc:creator>";
    } else if (key == "Subject") {
      body += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + text +
              "</rdf:li></rdf:Alt></dc:description>";
    } else if (key == "Keywords") {
      body += "<pdf:Keywords>" + text + "</pdf:Keywords>";
    } else if (key == "Creator") {
      body += "<xmp:CreatorTool>" + text + "</xmp:CreatorTool>";
    }
  }
  if (const std::string date = XmpDate(pdfDate); !date.empty()) {
    body += "<xmp:CreateDate>" + date + "</xmp:CreateDate>";
  }
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\""
         " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
         " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">" +
         body +
         "</rdf:Description></rdf:RDF></x:xmpmeta>\n"
         "<?xpacket end=\"r\"?>";
}

std::string WritePdfAParts(Writer& out, PdfALevel level, const IccProfile& profile,
                           const std::vector<std::pair<std::string, std::string>>& info,
                           const std::string& pdfDate) {
  // The profile is written first so the intent can name its object number; WriteDeflated chooses
  // between Flate and plain.
  const int icc = out.Reserve();
  out.WriteDeflated(icc, "/N " + std::to_string(profile.components), profile.data);
  const int intent = out.Reserve();
  out.BeginObject(intent);
  const std::string name = TextString(profile.description);
  // The intent subtype is GTS_PDFA1 at every level, with the description as both identifier and
  // Info.
  out.Write("<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier" + name + "/Info" + name +
            "/DestOutputProfile " + std::to_string(icc) + " 0 R>>");
  out.EndObject();
  // Unfiltered, so that archive tools read it without a PDF parser.
  const std::string xmp = XmpPacket(level, info, pdfDate);
  const int metadata = out.Reserve();
  // BeginStream fixes the length up front, so exactly xmp.size() bytes must follow before
  // EndStream.
  out.BeginStream(metadata, "/Type/Metadata/Subtype/XML", xmp.size());
  out.Write(xmp);
  out.EndStream();
  return "/Metadata " + std::to_string(metadata) + " 0 R/OutputIntents[" +
         std::to_string(intent) + " 0 R]";
}

}  // namespace pdflib
