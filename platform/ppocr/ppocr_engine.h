// The accurate recogniser: PP-OCR's text detection and Chinese recognition
// networks through OpenCV's DNN module. A worker makes one engine and keeps
// it; the networks are loaded once (the recognisers of each input width on
// their first use). Not thread-safe: one engine per thread.
//
// This header is free of OpenCV: pages come in as bytes, lines go out as
// page coordinates and UTF-8 text.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ppocr/model_files.h"

namespace pixdoc::ppocr {

// A page's pixels, 8 bits a sample: grey (1 channel) or RGB (3), rows
// `stride` bytes apart, top row first.
struct PageImage {
  int width = 0;
  int height = 0;
  int channels = 1;
  std::size_t stride = 0;
  const unsigned char* pixels = nullptr;
};

struct PagePoint {
  float x = 0;
  float y = 0;
};

struct PageCharacter {
  std::string text;    // one entry of the character list (usually one character)
  PagePoint centre;    // on the line's middle, where the recogniser's time steps put it
  float along = 0;     // the same as a fraction of the line, 0 where reading starts, 1 where it ends
  float confidence = 0;
};

struct PageLine {
  // The line's rectangle: top-left, top-right, bottom-right, bottom-left
  // as it lies on the page, in page pixels.
  std::array<PagePoint, 4> box;
  bool vertical = false;  // a column, read top to bottom
  std::string text;
  float confidence = 0;   // mean of its characters'
  std::vector<PageCharacter> characters;  // in reading order
};

struct EngineSettings {
  // The detector's input is the page scaled down to at most this many
  // pixels, which bounds its memory whatever the page's size (the
  // detector's work memory is some 250 bytes per input pixel).
  int detectorMaxPixels = 1280 * 960;
};

class PpocrEngine {
 public:
  // Loads the detector and the character list from `folder`; throws
  // PpocrError(NotInstalled) naming every missing file.
  explicit PpocrEngine(const std::filesystem::path& folder = DefaultModelFolder(), EngineSettings settings = {});
  ~PpocrEngine();
  PpocrEngine(const PpocrEngine&) = delete;
  PpocrEngine& operator=(const PpocrEngine&) = delete;

  // The page's text lines, top to bottom (then left to right) by their
  // top-left corners; lines in which nothing was read are left out.
  // Throws PpocrError(UnusablePage) for an empty page or one of other
  // channels, PpocrError(RecognitionFailed) when a network fails.
  [[nodiscard]] std::vector<PageLine> Read(const PageImage& page);

 private:
  std::vector<PageLine> ReadLines(const PageImage& page);

  struct Networks;
  EngineSettings settings_;
  std::unique_ptr<Networks> networks_;
};

// How many threads OpenCV's DNN module uses in this process (all engines of
// it): 1 for a worker process that shares the cores with others.
void SetComputeThreads(int threads);

}  // namespace pixdoc::ppocr
