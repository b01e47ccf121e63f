// GIF: every image of the file is a frame. Leptonica reads only the first,
// so all of them are read here with giflib. A frame is its own image (not
// composed over earlier ones); its transparent colour becomes white.
//
// A file is walked once to index its frames (where each one's record
// begins, its size, colours and transparent index); probing and decoding a
// frame then reads only that frame. Converting every frame of an N-frame
// file thus costs O(N), not O(N * N).
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include <gif_lib.h>

#include "platform/imaging/data_bounds.h"
#include "platform/imaging/frame_codecs.h"

namespace pixdoc::imaging::detail {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// giflib reads through this, so the position of every record is known and a
// frame's record can be reached by seeking.
struct Source {
  FilePtr file;
  std::uint64_t position = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<Source*>(gif->UserData);
  const size_t n = std::fread(out, 1, static_cast<size_t>(count), source->file.get());
  source->position += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

struct OpenedGif {
  std::unique_ptr<Source> source;
  GifPtr gif;
};

OpenedGif OpenGif(const std::string& path) {
  OpenedGif opened;
  opened.source = std::make_unique<Source>();
  opened.source->file.reset(std::fopen(path.c_str(), "rb"));
  if (!opened.source->file) throw CodecFailure("cannot open");
  int error = 0;
  opened.gif.reset(DGifOpen(opened.source.get(), ReadBytes, &error));
  if (!opened.gif) throw CodecFailure("not a readable GIF");
  return opened;
}

int ColourBits(const ColorMapObject* map) {
  return map && map->BitsPerPixel > 0 ? map->BitsPerPixel : 8;
}

struct FrameEntry {
  std::uint64_t recordOffset = 0;  // of the image descriptor's separator
  std::uint64_t codedBytes = 0;    // of its LZW data
  int width = 0;
  int height = 0;
  int colourBits = 8;
  int transparent = NO_TRANSPARENT_COLOR;
};

// The identity of a file's content as far as the index is concerned.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw CodecFailure("cannot stat");
  return {st.st_dev, st.st_ino, st.st_size,
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

struct GifIndex {
  std::string path;
  FileIdentity identity;
  std::vector<FrameEntry> frames;
};

// The transparent index a graphic control extension sets for the next image.
int TransparentIndex(const GifByteType* block) {
  if (!block || block[0] < 4) return NO_TRANSPARENT_COLOR;
  return (block[1] & 0x01) ? block[4] : NO_TRANSPARENT_COLOR;
}

// Walks the records and skips the coded data: nothing is decompressed.
GifIndex BuildIndex(const std::string& path, const FileIdentity& identity) {
  OpenedGif opened = OpenGif(path);
  GifFileType* gif = opened.gif.get();
  GifIndex index{path, identity, {}};
  int transparent = NO_TRANSPARENT_COLOR;
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  do {
    const std::uint64_t recordOffset = opened.source->position;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) throw CodecFailure("bad record");
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) throw CodecFailure("bad image descriptor");
      FrameEntry entry;
      entry.recordOffset = recordOffset;
      entry.width = gif->Image.Width;
      entry.height = gif->Image.Height;
      entry.colourBits = ColourBits(gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap);
      entry.transparent = transparent;
      transparent = NO_TRANSPARENT_COLOR;
      int codeSize = 0;
      GifByteType* block = nullptr;
      if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) throw CodecFailure("bad data");
      while (block) {
        entry.codedBytes += block[0];
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) throw CodecFailure("bad data");
      }
      index.frames.push_back(entry);
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) throw CodecFailure("bad ext");
      if (code == GRAPHICS_EXT_FUNC_CODE) transparent = TransparentIndex(ext);
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) throw CodecFailure("bad ext");
      }
    }
  } while (type != TERMINATE_RECORD_TYPE);
  return index;
}

// The index of the file last asked for; conversions read one file's frames
// one after another, from any number of readers and views.
std::mutex indexMutex;
std::shared_ptr<const GifIndex>& CachedIndex() {
  static auto* cached = new std::shared_ptr<const GifIndex>();
  return *cached;
}

std::shared_ptr<const GifIndex> IndexOf(const std::string& path) {
  const FileIdentity identity = IdentityOf(path);
  {
    std::lock_guard lock(indexMutex);
    const auto& cached = CachedIndex();
    if (cached && cached->path == path && cached->identity == identity) return cached;
  }
  auto index = std::make_shared<const GifIndex>(BuildIndex(path, identity));
  std::lock_guard lock(indexMutex);
  CachedIndex() = index;
  return index;
}

// LZW codes are at least 3 bits wide and none stands for more than 4096
// pixels: a frame cannot have more pixels than that allows.
void CheckCodedData(const FrameEntry& frame) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(frame.width) * frame.height;
  RequirePlausible(pixels, frame.codedBytes + 1, 8.0 / 3.0 * 4096);
}

}  // namespace

void ProbeGif(const std::string& path, int index, FrameParams& params) {
  const std::shared_ptr<const GifIndex> gif = IndexOf(path);
  params.width = params.height = params.bitsPerSample = params.samplesPerPixel = 0;
  params.xResolution = params.yResolution = 0;  // GIF carries no resolution
  const int count = static_cast<int>(gif->frames.size());
  params.frameCount = count;
  if (index < 0 || index >= count) return;
  const FrameEntry& frame = gif->frames[static_cast<size_t>(index)];
  if (frame.width <= 0 || frame.height <= 0) throw CodecFailure("empty frame");
  params.width = frame.width;
  params.height = frame.height;
  params.bitsPerSample = frame.colourBits;
  params.samplesPerPixel = 1;
}

PixPtr DecodeGif(const std::string& path, int index) {
  const std::shared_ptr<const GifIndex> gifIndex = IndexOf(path);
  if (index < 0 || index >= static_cast<int>(gifIndex->frames.size()))
    throw CodecFailure("no such frame");
  const FrameEntry& frame = gifIndex->frames[static_cast<size_t>(index)];
  CheckCodedData(frame);

  OpenedGif opened = OpenGif(path);
  GifFileType* gif = opened.gif.get();
  if (fseeko(opened.source->file.get(), static_cast<off_t>(frame.recordOffset), SEEK_SET) != 0)
    throw CodecFailure("cannot seek");
  opened.source->position = frame.recordOffset;
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  if (DGifGetRecordType(gif, &type) == GIF_ERROR || type != IMAGE_DESC_RECORD_TYPE ||
      DGifGetImageDesc(gif) == GIF_ERROR)
    throw CodecFailure("frame record changed");
  const int w = gif->Image.Width;
  const int h = gif->Image.Height;
  const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
  if (w != frame.width || h != frame.height || w <= 0 || h <= 0 || !map)
    throw CodecFailure("empty frame");

  PixPtr pix(pixCreateNoInit(w, h, 8));
  if (!pix) throw CodecFailure("no memory");
  PIXCMAP* cmap = pixcmapCreate(8);
  for (int i = 0; i < 256; ++i) {
    if (i == frame.transparent || i >= map->ColorCount) {
      pixcmapAddColor(cmap, 255, 255, 255);
    } else {
      const GifColorType& c = map->Colors[i];
      pixcmapAddColor(cmap, c.Red, c.Green, c.Blue);
    }
  }
  pixSetColormap(pix.get(), cmap);

  // Rows arrive in file order; an interlaced frame sends them in four passes.
  std::vector<GifByteType> row(static_cast<size_t>(w));
  l_uint32* data = pixGetData(pix.get());
  const l_int32 wpl = pixGetWpl(pix.get());
  auto readRow = [&](int y) {
    if (DGifGetLine(gif, row.data(), w) == GIF_ERROR) throw CodecFailure("damaged frame data");
    l_uint32* line = data + static_cast<size_t>(y) * wpl;
    for (int x = 0; x < w; ++x) SET_DATA_BYTE(line, x, row[static_cast<size_t>(x)]);
  };
  if (gif->Image.Interlace) {
    constexpr int kStart[4] = {0, 4, 2, 1};
    constexpr int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < h; y += kStep[pass]) readRow(y);
  } else {
    for (int y = 0; y < h; ++y) readRow(y);
  }
  return pix;
}

}  // namespace pixdoc::imaging::detail
