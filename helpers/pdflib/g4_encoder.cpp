/*
 * Encodes a bilevel bitmap in CCITT Group 4. libtiff writes a single-strip TIFF into a memory
 * buffer; the buffer is then reopened and the strip's raw bytes are read back, without the TIFF
 * structure around them. MemoryFile together with the Mem callbacks gives libtiff a seekable file
 * over a vector.
 */
#include "helpers/pdflib/g4_encoder.h"

#include <algorithm>
#include <cstring>

#include "helpers/pdflib/pdf_failure.h"
#include "helpers/pdflib/tiff_handle.h"

namespace pdflib {
namespace {

// A growable file in memory for libtiff's client interface.
struct MemoryFile {
  std::vector<unsigned char> data;
  uint64_t pos = 0;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemoryFile*>(h);
  // A position past the end reads nothing.
  const uint64_t left = m->pos < m->data.size() ? m->data.size() - m->pos : 0;
  const size_t count = static_cast<size_t>(std::min<uint64_t>(left, static_cast<uint64_t>(n)));
  if (count > 0) std::memcpy(buf, m->data.data() + m->pos, count);
  m->pos += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemoryFile*>(h);
  const size_t end = static_cast<size_t>(m->pos) + static_cast<size_t>(n);
  // A write after a seek past the end zero-fills the gap, because resize value-initialises the new
  // bytes.
  if (end > m->data.size()) m->data.resize(end);
  std::memcpy(m->data.data() + m->pos, buf, static_cast<size_t>(n));
  m->pos = end;
  return n;
}

toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemoryFile*>(h);
  // There is no bounds check: the position may move past the end, and a later write extends the
  // data up to it.
  uint64_t base = whence == SEEK_CUR ? m->pos : (whence == SEEK_END ? m->data.size() : 0);
  m->pos = base + off;
  return m->pos;
}

int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemoryFile*>(h)->data.size(); }

}  // namespace

std::vector<unsigned char> EncodeG4(const std::vector<unsigned char>& rows, uint32_t width,
                                    uint32_t height) {
  // Each row is padded to whole bytes, so 100 pixels take 13.
  const size_t stride = (width + 7) / 8;
  MemoryFile file;
  {
    // The writing handle lives only inside this block, so its lifetime ends before the same memory
    // is opened again for reading.
    TiffHandle out("g4", "w", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize);
    TIFF* t = out.Get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Min-is-white makes bit 1 black, the same convention as the input rows.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // One strip covers every row, so strip 0 holds the whole image.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (TIFFWriteEncodedStrip(t, 0, const_cast<unsigned char*>(rows.data()),
                              static_cast<tmsize_t>(stride * height)) < 0) {
      throw Failure("Group 4 coding failed: " + out.Errors());
    }
    if (!TIFFWriteDirectory(t)) throw Failure("Group 4 coding failed: " + out.Errors());
  }
  // Rewinds so that the reader parses the TIFF from its header.
  file.pos = 0;
  TiffHandle in("g4", "r", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize);
  // The raw strip is still Group 4 coded; only libtiff's container around it is left behind.
  const tmsize_t size = TIFFRawStripSize(in.Get(), 0);
  if (size <= 0) throw Failure("Group 4 coding gave no data");
  std::vector<unsigned char> strip(static_cast<size_t>(size));
  if (TIFFReadRawStrip(in.Get(), 0, strip.data(), size) != size) {
    throw Failure("Group 4 coding gave no data");
  }
  return strip;
}

}  // namespace pdflib
