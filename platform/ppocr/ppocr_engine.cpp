#include "platform/ppocr/ppocr_engine.h"

#include <algorithm>
#include <numeric>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ppocr/line_cut.h"
#include "platform/ppocr/line_recogniser.h"
#include "platform/ppocr/ppocr_error.h"
#include "platform/ppocr/text_detector.h"

namespace pixdoc::ppocr {

struct PpocrEngine::Networks {
  Networks(const ModelFiles& files)
      : detector(files.detector), recogniser(files.recognisers, CharacterList::Load(files.characters)) {}
  TextDetector detector;
  LineRecogniser recogniser;
};

namespace {

// The page as the networks take it: 8-bit BGR, as PaddleOCR reads images.
cv::Mat BgrPage(const PageImage& page) {
  if (page.pixels == nullptr || page.width <= 0 || page.height <= 0) {
    throw PpocrError(PpocrErrorKind::UnusablePage, "PP-OCR: the page has no pixels");
  }
  if (page.channels != 1 && page.channels != 3) {
    throw PpocrError(PpocrErrorKind::UnusablePage,
                     "PP-OCR: pages of " + std::to_string(page.channels) + " channels are not read");
  }
  if (page.stride < static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.channels)) {
    throw PpocrError(PpocrErrorKind::UnusablePage, "PP-OCR: the page's rows are shorter than its width");
  }
  const cv::Mat view(page.height, page.width, page.channels == 1 ? CV_8UC1 : CV_8UC3,
                     const_cast<unsigned char*>(page.pixels), page.stride);
  cv::Mat bgr;
  cv::cvtColor(view, bgr, page.channels == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_RGB2BGR);
  return bgr;
}

PagePoint ToPage(const cv::Point2f& point) { return {point.x, point.y}; }

}  // namespace

PpocrEngine::PpocrEngine(const std::filesystem::path& folder, EngineSettings settings)
    : settings_(settings), networks_(std::make_unique<Networks>(FindModelFiles(folder))) {}

PpocrEngine::~PpocrEngine() = default;

std::vector<PageLine> PpocrEngine::Read(const PageImage& page) {
  const cv::Mat bgr = BgrPage(page);
  DetectorSettings detection;
  detection.maxSide = settings_.detectorMaxSide;
  const std::vector<LineQuad> quads = networks_->detector.Detect(bgr, detection);

  std::vector<LineCut> cuts;
  cuts.reserve(quads.size());
  for (const LineQuad& quad : quads) cuts.push_back(CutLine(bgr, quad));
  // Lines of one input width are read one after the other, so each
  // recogniser is loaded (and its memory warm) once per page.
  std::vector<std::size_t> order(cuts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return LineRecogniser::ScaledWidth(cuts[a].pixels) < LineRecogniser::ScaledWidth(cuts[b].pixels);
  });
  std::vector<LineReading> readings(cuts.size());
  for (std::size_t index : order) readings[index] = networks_->recogniser.Read(cuts[index].pixels);

  std::vector<PageLine> lines;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    if (readings[i].characters.empty()) continue;
    PageLine line;
    for (std::size_t c = 0; c < 4; ++c) line.box[c] = ToPage(quads[i].corners[c]);
    line.vertical = cuts[i].vertical;
    line.text = std::move(readings[i].text);
    line.confidence = readings[i].confidence;
    for (ReadCharacter& character : readings[i].characters) {
      const cv::Point2f centre = cuts[i].start + (cuts[i].end - cuts[i].start) * character.position;
      line.characters.push_back(
          {std::move(character.text), ToPage(centre), character.position, character.confidence});
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void SetComputeThreads(int threads) { cv::setNumThreads(std::max(1, threads)); }

}  // namespace pixdoc::ppocr
