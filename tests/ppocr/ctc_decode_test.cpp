// Greedy CTC decoding: the likeliest class per step, runs merged, blanks
// dropped; a class repeated across a blank is two characters.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ppocr/ctc_decode.h"

namespace pixdoc::ppocr {
namespace {

constexpr int kClasses = 4;

// One step per entry: the class that gets 0.9 (the others share the rest).
std::vector<float> Steps(const std::vector<int>& best) {
  std::vector<float> scores;
  for (int cls : best) {
    for (int c = 0; c < kClasses; ++c) scores.push_back(c == cls ? 0.9F : 0.1F / (kClasses - 1));
  }
  return scores;
}

TEST(GreedyDecode, MergesRunsAndDropsBlanks) {
  const struct {
    const char* name;
    std::vector<int> steps;
    std::vector<DecodedClass> expected;  // cls, first, last step
  } cases[] = {
      {"all blank", {0, 0, 0}, {}},
      {"nothing", {}, {}},
      {"runs merged", {0, 1, 1, 0, 2, 2, 2, 0}, {{1, 1, 2, 0.9F}, {2, 4, 6, 0.9F}}},
      {"repeat across a blank", {3, 0, 3}, {{3, 0, 0, 0.9F}, {3, 2, 2, 0.9F}}},
      {"neighbours without blank", {1, 2, 3}, {{1, 0, 0, 0.9F}, {2, 1, 1, 0.9F}, {3, 2, 2, 0.9F}}},
  };
  for (const auto& c : cases) {
    const std::vector<float> scores = Steps(c.steps);
    const std::vector<DecodedClass> decoded =
        GreedyDecode(scores.data(), static_cast<int>(c.steps.size()), kClasses);
    ASSERT_EQ(decoded.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      EXPECT_EQ(decoded[i].cls, c.expected[i].cls) << c.name << " #" << i;
      EXPECT_EQ(decoded[i].firstStep, c.expected[i].firstStep) << c.name << " #" << i;
      EXPECT_EQ(decoded[i].lastStep, c.expected[i].lastStep) << c.name << " #" << i;
      EXPECT_FLOAT_EQ(decoded[i].confidence, c.expected[i].confidence) << c.name << " #" << i;
    }
  }
}

TEST(GreedyDecode, ConfidenceIsTheRunsBest) {
  const std::vector<float> scores = {0.1F, 0.6F, 0.2F, 0.1F,    // class 1 at 0.6
                                     0.05F, 0.8F, 0.1F, 0.05F,  // class 1 at 0.8
                                     0.1F, 0.7F, 0.1F, 0.1F};   // class 1 at 0.7
  const std::vector<DecodedClass> decoded = GreedyDecode(scores.data(), 3, kClasses);
  ASSERT_EQ(decoded.size(), 1U);
  EXPECT_FLOAT_EQ(decoded[0].confidence, 0.8F);
  EXPECT_EQ(decoded[0].lastStep, 2);
}

}  // namespace
}  // namespace pixdoc::ppocr
