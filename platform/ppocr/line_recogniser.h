// Reads one level text line with PP-OCR's Chinese recogniser: the line is
// scaled to 48 pixels high, placed at the left of the narrowest recogniser
// input that holds it (one network per width, loaded on first use and kept),
// and the output is decoded with the character list. A line wider than the
// widest input is read in pieces cut where its columns are quietest.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ppocr/character_list.h"
#include "platform/ppocr/model_files.h"
#include "platform/ppocr/onnx_network.h"

namespace pixdoc::ppocr {

struct ReadCharacter {
  std::string text;
  // Where the recogniser's time steps put the character's middle, as a
  // fraction of the line's width (0 at its left end, 1 at its right).
  float position = 0;
  float confidence = 0;
};

struct LineReading {
  std::string text;
  float confidence = 0;  // mean of the characters' confidences, 0 with none
  std::vector<ReadCharacter> characters;
};

class LineRecogniser {
 public:
  static constexpr int kHeight = 48;

  LineRecogniser(std::vector<RecogniserFile> files, CharacterList characters);
  ~LineRecogniser();
  LineRecogniser(const LineRecogniser&) = delete;
  LineRecogniser& operator=(const LineRecogniser&) = delete;

  // The width of a line of `width` x `height` pixels once scaled to
  // kHeight pixels high.
  [[nodiscard]] static int ScaledWidth(int width, int height);

  // `line`: 8-bit BGR, text running left to right.
  [[nodiscard]] LineReading Read(const cv::Mat& line);

 private:
  OnnxNetwork& Network(std::size_t input);
  void ReadPiece(const cv::Mat& piece, int offset, int lineWidth, LineReading& reading);

  std::vector<RecogniserFile> files_;
  CharacterList characters_;
  std::vector<std::unique_ptr<OnnxNetwork>> networks_;
};

}  // namespace pixdoc::ppocr
