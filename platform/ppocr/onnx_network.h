// One ONNX network loaded into OpenCV's DNN module and run on the CPU, with
// OpenCV's exceptions turned into the recogniser's error once, here.
#pragma once

#include <filesystem>
#include <string>

#include <opencv2/dnn.hpp>

namespace pixdoc::ppocr {

class OnnxNetwork {
 public:
  // Throws PpocrError(NotInstalled) when the file cannot be loaded, with
  // OpenCV's reason.
  explicit OnnxNetwork(const std::filesystem::path& path);

  // Runs the network on `input` (an N-dimensional blob); the result is a
  // blob of the network's own. Throws PpocrError(RecognitionFailed).
  [[nodiscard]] cv::Mat Run(const cv::Mat& input);

 private:
  std::string name_;
  cv::dnn::Net net_;
};

}  // namespace pixdoc::ppocr
