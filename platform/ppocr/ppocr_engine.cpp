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

// A view of the caller's pixels, no copy: the networks take BGR (as
// PaddleOCR reads images), made from the scaled page and from each line.
cv::Mat PageView(const PageImage& page) {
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
  return cv::Mat(page.height, page.width, page.channels == 1 ? CV_8UC1 : CV_8UC3,
                 const_cast<unsigned char*>(page.pixels), page.stride);
}

PagePoint ToPage(const cv::Point2f& point) { return {point.x, point.y}; }

}  // namespace

PpocrEngine::PpocrEngine(const std::filesystem::path& folder, EngineSettings settings)
    : settings_(settings), networks_(std::make_unique<Networks>(FindModelFiles(folder))) {}

PpocrEngine::~PpocrEngine() = default;

std::vector<PageLine> PpocrEngine::Read(const PageImage& page) {
  try {
    return ReadLines(page);
  } catch (const cv::Exception& error) {
    // The networks' own failures are translated where they run; this is
    // what the image operations around them refuse.
    throw PpocrError(PpocrErrorKind::RecognitionFailed, std::string("PP-OCR: ") + error.what());
  }
}

std::vector<PageLine> PpocrEngine::ReadLines(const PageImage& page) {
  const cv::Mat view = PageView(page);
  const bool rgb = page.channels == 3;
  DetectorSettings detection;
  detection.maxPixels = settings_.detectorMaxPixels;
  const std::vector<LineQuad> quads = networks_->detector.Detect(view, rgb, detection);

  // Lines of one input width are read one after the other, so each
  // recogniser is loaded (and its memory warm) once per page. Each line is
  // cut when it is read and dropped after, so memory holds one line's pixels
  // beside the page whatever the number of lines.
  std::vector<int> widths;
  for (const LineQuad& quad : quads) {
    const cv::Size size = CutSize(quad);
    widths.push_back(IsVertical(quad) ? LineRecogniser::ScaledWidth(size.height, size.width)
                                      : LineRecogniser::ScaledWidth(size.width, size.height));
  }
  std::vector<std::size_t> order(quads.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return widths[a] < widths[b]; });
  std::vector<LineReading> readings(quads.size());
  std::vector<LineCut> cuts(quads.size());
  for (std::size_t index : order) {
    LineCut cut = CutLine(view, rgb, quads[index]);
    readings[index] = networks_->recogniser.Read(cut.pixels);
    cut.pixels.release();
    cuts[index] = std::move(cut);
  }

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
