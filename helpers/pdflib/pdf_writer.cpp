#include "helpers/pdflib/pdf_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "helpers/pdflib/pdf_failure.h"
#include "helpers/pdflib/utf8_text.h"

namespace pdflib {
namespace {

constexpr size_t kFileBuffer = 1 << 18;
constexpr size_t kCopyChunk = 1 << 18;

std::string SystemReason() { return std::strerror(errno); }

// Writes all of `size` bytes, going on after a short write: the call that
// then fails says why (a full disk gives ENOSPC there, while errno after a
// short write still holds whatever failed before). False with errno set.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// copy_file_range failures after which a plain copy may still succeed.
bool CopyNotSupported(int error) {
  return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL ||
         error == EBADF || error == EPERM;
}

}  // namespace

Writer::Writer(const std::string& path, std::string_view version)
    : output_(path), file_(output_.Stream()) {
  std::setvbuf(file_, nullptr, _IOFBF, kFileBuffer);
  // The binary comment tells transfer programs the file is not text.
  Write("%PDF-");
  Write(version);
  Write("\n%\xE2\xE3\xCF\xD3\n");
}

Writer::~Writer() {
  if (deflating_) {
    deflateEnd(&zs_);
  }
  if (smallReady_) {
    deflateEnd(&small_);
  }
}

int Writer::Reserve() {
  offsets_.push_back(0);
  return static_cast<int>(offsets_.size());
}

void Writer::BeginObject(int number) {
  offsets_.at(static_cast<size_t>(number) - 1) = offset_;
  Write(std::to_string(number));
  Write(" 0 obj\n");
}

void Writer::EndObject() { Write("\nendobj\n"); }

void Writer::WriteBytes(const void* data, size_t size) {
  if (size == 0) {
    return;
  }
  if (std::fwrite(data, 1, size, file_) != size) {
    throw WriteFailure(output_.Path(), SystemReason());
  }
  offset_ += size;
}

void Writer::Write(std::string_view text) { WriteBytes(text.data(), text.size()); }

std::string Writer::StreamDictionary(std::string_view dictionary) {
  if (!imageEdit_ || !dictionary.starts_with("/Subtype/Image")) return std::string(dictionary);
  const auto edit = std::move(imageEdit_);
  imageEdit_ = nullptr;
  return edit(dictionary);
}

void Writer::BeginStream(int number, std::string_view dictionary, uint64_t length) {
  BeginObject(number);
  Write("<<");
  Write(StreamDictionary(dictionary));
  Write("/Length ");
  Write(std::to_string(length));
  Write(">>stream\n");
  streamStart_ = offset_ + length;
}

void Writer::EndStream() {
  if (offset_ != streamStart_) {
    throw Failure("internal error: stream length differs from its announced length");
  }
  Write("\nendstream");
  EndObject();
}

void Writer::BeginDeflateStream(int number, std::string_view dictionary) {
  lengthObject_ = Reserve();
  BeginObject(number);
  Write("<<");
  Write(StreamDictionary(dictionary));
  Write("/Filter/FlateDecode/Length ");
  Write(std::to_string(lengthObject_));
  Write(" 0 R>>stream\n");
  zs_ = z_stream{};
  if (deflateInit(&zs_, Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw Failure("zlib could not start compressing");
  }
  deflating_ = true;
  zbuf_.resize(1 << 16);
  streamStart_ = offset_;
}

void Writer::Deflate(const void* data, size_t size) {
  zs_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  zs_.avail_in = static_cast<uInt>(size);
  while (zs_.avail_in > 0) {
    zs_.next_out = zbuf_.data();
    zs_.avail_out = static_cast<uInt>(zbuf_.size());
    if (deflate(&zs_, Z_NO_FLUSH) == Z_STREAM_ERROR) {
      throw Failure("zlib failed while compressing");
    }
    WriteBytes(zbuf_.data(), zbuf_.size() - zs_.avail_out);
  }
}

void Writer::EndDeflateStream() {
  int result = Z_OK;
  do {
    zs_.next_out = zbuf_.data();
    zs_.avail_out = static_cast<uInt>(zbuf_.size());
    result = deflate(&zs_, Z_FINISH);
    if (result == Z_STREAM_ERROR) {
      throw Failure("zlib failed while compressing");
    }
    WriteBytes(zbuf_.data(), zbuf_.size() - zs_.avail_out);
  } while (result != Z_STREAM_END);
  deflateEnd(&zs_);
  deflating_ = false;
  const uint64_t length = offset_ - streamStart_;
  Write("\nendstream");
  EndObject();
  BeginObject(lengthObject_);
  Write(std::to_string(length));
  EndObject();
}

std::string Writer::Compress(std::string_view data) {
  // One compressor serves every small stream of the document; setting up
  // zlib's tables anew for each page costs more than compressing the page.
  if (!smallReady_) {
    small_ = z_stream{};
    if (deflateInit(&small_, Z_DEFAULT_COMPRESSION) != Z_OK) {
      throw Failure("zlib could not start compressing");
    }
    smallReady_ = true;
  } else {
    deflateReset(&small_);
  }
  std::string packed(deflateBound(&small_, static_cast<uLong>(data.size())), '\0');
  small_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  small_.avail_in = static_cast<uInt>(data.size());
  small_.next_out = reinterpret_cast<Bytef*>(packed.data());
  small_.avail_out = static_cast<uInt>(packed.size());
  if (deflate(&small_, Z_FINISH) != Z_STREAM_END) throw Failure("zlib failed while compressing");
  packed.resize(packed.size() - small_.avail_out);
  return packed;
}

void Writer::WriteDeflated(int number, std::string_view dictionary, std::string_view data,
                           bool mayStayPlain) {
  const std::string packed = Compress(data);
  static constexpr std::string_view kFilter = "/Filter/FlateDecode";
  if (mayStayPlain && packed.size() + kFilter.size() >= data.size()) {
    // A stream this short (an image placement) only grows when compressed.
    BeginStream(number, dictionary, data.size());
    Write(data);
    EndStream();
    return;
  }
  std::string dict(dictionary);
  dict += kFilter;
  BeginStream(number, dict, packed.size());
  Write(packed);
  EndStream();
}

void Writer::CopyFrom(int source, uint64_t offset, uint64_t length,
                      const std::string& sourceName) {
  // The kernel copies file to file without the data passing through us;
  // where it cannot (other file systems, old kernels), a plain loop does.
  if (std::fflush(file_) != 0) {
    throw WriteFailure(output_.Path(), SystemReason());
  }
  const int target = fileno(file_);
  auto in = static_cast<off_t>(offset);
  uint64_t left = length;
  while (left > 0) {
    const ssize_t n = copy_file_range(source, &in, target, nullptr, static_cast<size_t>(left), 0);
    if (n > 0) {
      left -= static_cast<uint64_t>(n);
      continue;
    }
    if (n == 0) {
      throw Failure("Couldn't read image file '" + sourceName + "' (file ends early)");
    }
    if (errno == EINTR) continue;
    if (!CopyNotSupported(errno)) {
      throw WriteFailure(output_.Path(), SystemReason());
    }
    break;  // not supported here: copy the rest by hand
  }
  std::vector<char> chunk;
  while (left > 0) {
    if (chunk.empty()) chunk.resize(static_cast<size_t>(std::min<uint64_t>(left, kCopyChunk)));
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
    const ssize_t got = pread(source, chunk.data(), want, in);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      throw Failure("Couldn't read image file '" + sourceName + "' (file ends early)");
    }
    if (!WriteAll(target, chunk.data(), static_cast<size_t>(got))) {
      throw WriteFailure(output_.Path(), SystemReason());
    }
    in += got;
    left -= static_cast<uint64_t>(got);
  }
  offset_ += length;
  // The stream's own position must follow what went around it.
  if (fseeko(file_, static_cast<off_t>(offset_), SEEK_SET) != 0) {
    throw WriteFailure(output_.Path(), SystemReason());
  }
}

namespace {

// The trailer entries both cross-reference forms carry, /Size counting the
// cross-reference stream's own object.
std::string TrailerEntries(size_t objects, int root, int info, const std::string& idHex) {
  std::string trailer = "/Size " + std::to_string(objects + 2) + "/Root " +
                        std::to_string(root) + " 0 R";
  if (info > 0) trailer += "/Info " + std::to_string(info) + " 0 R";
  trailer += "/ID[<" + idHex + "><" + idHex + ">]";
  return trailer;
}

// The classic table, its trailer and the end of the file.
std::string ClassicXref(const std::vector<uint64_t>& offsets, const std::string& trailer,
                        uint64_t xref) {
  std::string classic = "xref\n0 " + std::to_string(offsets.size() + 1) +
                        "\n0000000000 65535 f \n";
  char entry[24];
  for (uint64_t at : offsets) {
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(at));
    classic += entry;
  }
  // The classic table's trailer has one entry fewer (no stream object).
  std::string classicTrailer = trailer;
  classicTrailer.replace(0, classicTrailer.find("/Root"),
                         "/Size " + std::to_string(offsets.size() + 1));
  classic += "trailer\n<<" + classicTrailer + ">>\nstartxref\n" + std::to_string(xref) +
             "\n%%EOF\n";
  return classic;
}

// The rows of a cross-reference stream: the free head of the list, every
// object at its offset, then the stream itself at XREF; each row is one
// type byte, WIDTH offset bytes and two generation bytes, PNG "Up"
// predicted (offsets differ little from row to row).
std::string XrefStreamRows(const std::vector<uint64_t>& offsets, uint64_t xref, int width) {
  const size_t row = 1 + size_t(width) + 2;
  std::string rows;
  std::string previous(row, '\0');
  auto addRow = [&](int type, uint64_t field2, unsigned field3) {
    std::string current(row, '\0');
    current[0] = static_cast<char>(type);
    for (int i = 0; i < width; ++i) {
      current[1 + size_t(i)] = static_cast<char>(field2 >> (8 * (width - 1 - i)));
    }
    current[row - 2] = static_cast<char>(field3 >> 8);
    current[row - 1] = static_cast<char>(field3 & 0xFF);
    rows.push_back('\x02');
    for (size_t i = 0; i < row; ++i) rows.push_back(static_cast<char>(current[i] - previous[i]));
    previous = current;
  };
  addRow(0, 0, 65535);
  for (uint64_t at : offsets) addRow(1, at, 0);
  addRow(1, xref, 0);
  return rows;
}

}  // namespace

// A number handed out for an object that a failed call never wrote still
// needs an entry.
void Writer::WriteMissingObjects() {
  for (size_t i = 0; i < offsets_.size(); ++i) {
    if (offsets_[i] == 0) {
      BeginObject(static_cast<int>(i + 1));
      Write("null");
      EndObject();
    }
  }
}

// The cross-reference stream object at XREF and the end of the file.
std::string Writer::XrefStream(const std::string& trailer, uint64_t xref) {
  int width = 2;
  while (width < 8 && (xref >> (8 * width)) != 0) ++width;
  const size_t row = 1 + size_t(width) + 2;
  const std::string packed = Compress(XrefStreamRows(offsets_, xref, width));
  const std::string number = std::to_string(offsets_.size() + 1);
  return number + " 0 obj\n<</Type/XRef" + trailer + "/W[1 " + std::to_string(width) +
         " 2]/DecodeParms<</Columns " + std::to_string(row) +
         "/Predictor 12>>/Filter/FlateDecode/Length " + std::to_string(packed.size()) +
         ">>stream\n" + packed + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
}

void Writer::Finish(int root, int info, const std::string& idHex, bool classicOnly) {
  WriteMissingObjects();
  // The cross-reference section is written in whichever form is shorter:
  // a classic table, or a compressed stream (PDF 1.5), which wins once a
  // file has more than a handful of objects. Single-page files must not
  // grow beyond their source image, so bytes count here.
  const uint64_t xref = offset_;
  const std::string trailer = TrailerEntries(offsets_.size(), root, info, idHex);
  const std::string classic = ClassicXref(offsets_, trailer, xref);
  const std::string stream = classicOnly ? std::string() : XrefStream(trailer, xref);
  if (!classicOnly && stream.size() < classic.size()) {
    offsets_.push_back(xref);
    Write(stream);
  } else {
    Write(classic);
  }
  file_ = nullptr;
  output_.Commit();
}

void Writer::Discard() {
  file_ = nullptr;
  output_.Discard();
}

std::string Num(double value, int decimals) {
  if (!(std::fabs(value) <= kLargestNumber)) {
    throw Failure("Number " + Shown(value) + " is beyond what a PDF file can hold (" +
                  Shown(kLargestNumber) + " at most)");
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

std::string Shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string TextString(std::string_view utf8) {
  utf8 = WithoutMarker(utf8);
  bool plain = true;
  for (char c : utf8) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) plain = false;
  }
  if (plain) {
    std::string out = "(";
    for (char c : utf8) {
      if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    return out + ")";
  }
  std::string bytes = "\xFE\xFF";
  for (char32_t code : DecodeUtf8(utf8, "text")) AppendUtf16Be(bytes, code);
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "<";
  for (char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    out.push_back(kHex[u >> 4]);
    out.push_back(kHex[u & 15]);
  }
  return out + ">";
}

}  // namespace pdflib
