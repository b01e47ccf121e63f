/*
 * Turns one level line into text with a position for each character. Read scales the line to
 * kHeight rows and splits it into pieces no wider than the widest recogniser input. ReadPiece pads
 * each piece into the narrowest input that holds it, runs that network and greedy-decodes the time
 * steps. Each piece appends its characters to the shared LineReading, and Read then joins their
 * text and averages their confidences. The narrowest-first order of files_ is what both the width
 * search and files_.back() depend on.
 */
#include "platform/ppocr/line_recogniser.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "platform/ppocr/ctc_decode.h"
#include "platform/ppocr/ppocr_error.h"

namespace pixdoc::ppocr {
namespace {

// Where to end a piece of a too-wide line: the column of least contrast in
// the last eighth before `limit`, so that the cut falls between characters
// where there is a gap.
int QuietColumn(const cv::Mat& grey, int from, int limit) {
  // The search covers the last eighth of [0, limit], where limit is absolute, and never reaches
  // `from` itself. For example, from 0 with limit 2560 searches columns 2240 to 2560, so a piece
  // always advances and stays no wider than the widest input.
  const int searchFrom = std::max(from + 1, limit - limit / 8);
  int best = limit;
  double bestSpread = 1e300;
  for (int x = searchFrom; x <= limit && x < grey.cols; ++x) {
    cv::Scalar mean;
    cv::Scalar spread;
    cv::meanStdDev(grey.col(x), mean, spread);
    // The strict comparison keeps the leftmost of equally quiet columns.
    if (spread[0] < bestSpread) {
      bestSpread = spread[0];
      best = x;
    }
  }
  return best;
}

}  // namespace

// networks_ is sized from files_ after the move because members are built in declaration order.
// Its entries are all still empty when files_ is sorted, so the indices of the two stay matched.
LineRecogniser::LineRecogniser(std::vector<RecogniserFile> files, CharacterList characters)
    : files_(std::move(files)), characters_(std::move(characters)), networks_(files_.size()) {
  std::sort(files_.begin(), files_.end(),
            [](const RecogniserFile& a, const RecogniserFile& b) { return a.width < b.width; });
}

LineRecogniser::~LineRecogniser() = default;

int LineRecogniser::ScaledWidth(int width, int height) {
  // For example, a 300 x 60 line gives round(48 x 300 / 60) = 240. A height of 0 counts as 1, and
  // the result is at least 1.
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(kHeight) * width / std::max(1, height))));
}

OnnxNetwork& LineRecogniser::Network(std::size_t input) {
  // Each network is built on first use and kept for later lines.
  if (!networks_[input]) networks_[input] = std::make_unique<OnnxNetwork>(files_[input].path);
  return *networks_[input];
}

LineReading LineRecogniser::Read(const cv::Mat& line) {
  LineReading reading;
  if (files_.empty() || line.empty()) return reading;
  const int width = ScaledWidth(line.cols, line.rows);
  cv::Mat scaled;
  cv::resize(line, scaled, cv::Size(width, kHeight), 0, 0, cv::INTER_LINEAR);
  const int widest = files_.back().width;
  cv::Mat grey;
  // grey is needed only when the line must be cut, since QuietColumn is reached only then.
  if (width > widest) cv::cvtColor(scaled, grey, cv::COLOR_BGR2GRAY);
  for (int from = 0; from < width;) {
    // For example, with width 3000 and widest 2560, the first piece ends at the quietest column in
    // 2240..2560 and the second takes the rest.
    const int to = width - from <= widest ? width : QuietColumn(grey, from, from + widest);
    ReadPiece(scaled.colRange(from, to), from, width, reading);
    from = to;
  }
  float sum = 0;
  for (const ReadCharacter& character : reading.characters) {
    reading.text += character.text;
    sum += character.confidence;
  }
  if (!reading.characters.empty()) reading.confidence = sum / static_cast<float>(reading.characters.size());
  return reading;
}

void LineRecogniser::ReadPiece(const cv::Mat& piece, int offset, int lineWidth, LineReading& reading) {
  std::size_t input = 0;
  while (files_[input].width < piece.cols) ++input;
  const int inputWidth = files_[input].width;
  // The recogniser was trained on pixels scaled to [-1, 1]; the rest of the
  // input is 0, as PaddleOCR pads it.
  const int sizes[4] = {1, 3, kHeight, inputWidth};
  cv::Mat blob(4, sizes, CV_32F, cv::Scalar(0));
  std::vector<cv::Mat> channels;
  cv::split(piece, channels);
  for (int c = 0; c < 3; ++c) {
    // plane wraps channel c's memory inside blob, so convertTo writes straight into the network
    // input. The columns past piece.cols keep their zeros.
    cv::Mat plane(kHeight, inputWidth, CV_32F, blob.ptr<float>(0, c));
    channels[static_cast<std::size_t>(c)].convertTo(plane.colRange(0, piece.cols), CV_32F, 2.0 / 255.0, -1.0);
  }
  const cv::Mat output = Network(input).Run(blob);
  // The class count must match the character list, or decoded indices would name the wrong
  // entries.
  if (output.dims != 3 || output.size[2] != characters_.Classes()) {
    throw PpocrError(PpocrErrorKind::RecognitionFailed,
                     "PP-OCR network " + files_[input].path.filename().string() + " gives " +
                         std::to_string(output.dims == 3 ? output.size[2] : 0) + " classes, the character list " +
                         std::to_string(characters_.Classes()));
  }
  const int steps = output.size[1];
  // For example, a 640 input with 80 steps makes each step 8 pixels.
  const float stepWidth = static_cast<float>(inputWidth) / static_cast<float>(steps);
  for (const DecodedClass& decoded : GreedyDecode(output.ptr<float>(), steps, output.size[2])) {
    // The middle of a character's step span: steps 3 to 4 at 8 pixels each give 8 x 8 / 2 = 32.
    const float middle = stepWidth * static_cast<float>(decoded.firstStep + decoded.lastStep + 1) / 2.0F;
    // Clamping to piece.cols keeps characters decoded in the padding inside the piece. Adding
    // offset and dividing by lineWidth makes the position a fraction of the whole line.
    const float position = std::clamp((static_cast<float>(offset) + std::min(middle, static_cast<float>(piece.cols))) /
                                          static_cast<float>(lineWidth),
                                      0.0F, 1.0F);
    reading.characters.push_back({characters_.Text(decoded.cls), position, decoded.confidence});
  }
}

}  // namespace pixdoc::ppocr
