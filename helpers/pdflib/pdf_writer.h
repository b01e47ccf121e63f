// The output file: numbered objects written in order, their offsets kept for
// the cross-reference table. Streams go straight to disk, so no image or
// page is ever held whole in memory.
#pragma once

#include <sys/types.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/pdflib/output_file.h"

namespace pdflib {

class Writer {
 public:
  // `version` goes into the header ("1.5"; PDF/A-1 files say "1.4").
  explicit Writer(const std::string& path, std::string_view version = "1.5");  // raises Failure
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Object numbers are handed out first and written later, so references
  // can be written before the objects they name.
  int Reserve();
  void BeginObject(int number);
  void EndObject();

  void Write(std::string_view text);
  void WriteBytes(const void* data, size_t size);
  uint64_t Offset() const { return offset_; }
  const std::string& Path() const { return output_.Path(); }  // the final name

  // A stream of known length: the dictionary (without /Length) is written,
  // then the caller writes exactly `length` bytes, then EndStream.
  void BeginStream(int number, std::string_view dictionary, uint64_t length);
  void EndStream();

  // A stream compressed while it is written; its length goes into an
  // object of its own after the stream.
  void BeginDeflateStream(int number, std::string_view dictionary);
  void Deflate(const void* data, size_t size);
  void EndDeflateStream();

  // Whole small streams, compressed unless that would make them longer
  // (and `mayStayPlain`: a dictionary with DecodeParms needs the filter).
  void WriteDeflated(int number, std::string_view dictionary, std::string_view data,
                     bool mayStayPlain = true);

  // Rewrites the dictionary of the next image stream (the first one that
  // begins with /Subtype/Image) and is then dropped: how a loaded image
  // takes part in layered drawing (image_layers.h). EditPending tells
  // whether the image just imported left it unused.
  void EditNextImage(std::function<std::string(std::string_view)> edit) { imageEdit_ = std::move(edit); }
  bool EditPending() const { return static_cast<bool>(imageEdit_); }
  void DropImageEdit() { imageEdit_ = nullptr; }

  // Copies `length` bytes at `offset` of an open file descriptor.
  void CopyFrom(int source, uint64_t offset, uint64_t length, const std::string& sourceName);

  // Cross-reference stream (it carries the trailer entries); the file then
  // takes its final name.
  // `classicOnly`: always a classic table (PDF 1.4 has no streams of it).
  void Finish(int root, int info, const std::string& idHex, bool classicOnly = false);
  void Discard();  // closes and removes an unfinished file
  // True when `file` (an input's fstat) is this document's output.
  [[nodiscard]] bool IsOutput(const struct stat& file) const { return output_.IsOutput(file); }
  int ObjectCount() const { return static_cast<int>(offsets_.size()); }

 private:
  std::string Compress(std::string_view data);
  std::string StreamDictionary(std::string_view dictionary);
  void WriteMissingObjects();
  std::string XrefStream(const std::string& trailer, uint64_t xref);

  OutputFile output_;
  std::FILE* file_;  // output_'s stream while the file is open
  uint64_t offset_ = 0;
  std::vector<uint64_t> offsets_;  // index = object number - 1
  z_stream zs_{};
  bool deflating_ = false;
  int lengthObject_ = 0;
  uint64_t streamStart_ = 0;
  std::function<std::string(std::string_view)> imageEdit_;
  std::vector<unsigned char> zbuf_;
  z_stream small_{};
  bool smallReady_ = false;

};

// The largest magnitude of any number in the file. Whole values are
// written as integers, and PDF readers hold integers in 32 bits (qpdf
// refuses a larger one; viewers clamp or misread it), so this bounds reals
// as well.
constexpr double kLargestNumber = 2147483647;

// Numbers as PDF writes them: no exponent, at most `decimals` digits after
// the point, no trailing zeros. Raises Failure beyond kLargestNumber.
std::string Num(double value, int decimals = 3);

// A number for messages: any double, never raises.
std::string Shown(double value);

// A PDF text string: UTF-16BE with its byte-order mark when the text is not
// plain ASCII, so any text survives.
std::string TextString(std::string_view utf8);

}  // namespace pdflib
