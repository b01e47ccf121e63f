#include "platform/ppocr/onnx_network.h"

#include <mutex>

#include <opencv2/core/utils/logger.hpp>

#include "platform/ppocr/ppocr_error.h"

namespace pixdoc::ppocr {
namespace {

// OpenCV's message runs over several lines with the source position first;
// its last non-empty line says what failed.
std::string Reason(const cv::Exception& error) {
  std::string text = error.err.empty() ? error.what() : error.err;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

OnnxNetwork::OnnxNetwork(const std::filesystem::path& path) : name_(path.filename().string()) {
  // OpenCV prints its importer's complaints on stderr before it throws; the
  // exception carries the reason, which goes into our error instead.
  static std::once_flag quiet;
  std::call_once(quiet, [] { cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT); });
  try {
    net_ = cv::dnn::readNetFromONNX(path.string());
    net_.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net_.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  } catch (const cv::Exception& error) {
    throw PpocrError(PpocrErrorKind::NotInstalled,
                     "PP-OCR network unusable: " + path.string() + ": " + Reason(error));
  }
  if (net_.empty()) {
    throw PpocrError(PpocrErrorKind::NotInstalled, "PP-OCR network unusable: " + path.string());
  }
}

cv::Mat OnnxNetwork::Run(const cv::Mat& input) {
  try {
    net_.setInput(input);
    return net_.forward();
  } catch (const cv::Exception& error) {
    throw PpocrError(PpocrErrorKind::RecognitionFailed, "PP-OCR network " + name_ + " failed: " + Reason(error));
  }
}

}  // namespace pixdoc::ppocr
