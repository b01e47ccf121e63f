// Ownership of OpenJPEG objects, shared by the JPEG 2000 reader and writer.
#pragma once

#include <openjpeg.h>

#include <memory>

namespace pixdoc::imaging::detail {

struct OpjCodecDeleter {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct OpjStreamDeleter {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct OpjImageDeleter {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using OpjCodecPtr = std::unique_ptr<opj_codec_t, OpjCodecDeleter>;
using OpjStreamPtr = std::unique_ptr<opj_stream_t, OpjStreamDeleter>;
using OpjImagePtr = std::unique_ptr<opj_image_t, OpjImageDeleter>;

// OpenJPEG's messages are dropped: failures show as results, which the
// layer turns into its aborted indicator.
inline void QuietOpj(opj_codec_t* codec) {
  auto ignore = [](const char*, void*) {};
  opj_set_info_handler(codec, ignore, nullptr);
  opj_set_warning_handler(codec, ignore, nullptr);
  opj_set_error_handler(codec, ignore, nullptr);
}

}  // namespace pixdoc::imaging::detail
