// Greedy CTC decoding of the recogniser's output: the likeliest class at
// every time step, runs of one class merged, the blank (class 0) dropped.
#pragma once

#include <vector>

namespace pixdoc::ppocr {

struct DecodedClass {
  int cls = 0;
  int firstStep = 0;  // the run of steps that gave it
  int lastStep = 0;
  float confidence = 0;  // the highest probability in the run
};

// `scores`: `steps` rows of `classes` probabilities each (row-major).
[[nodiscard]] std::vector<DecodedClass> GreedyDecode(const float* scores, int steps, int classes);

}  // namespace pixdoc::ppocr
