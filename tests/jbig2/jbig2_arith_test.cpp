#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "helpers/jbig2/jbig2_arith.h"

namespace pixdoc::jbig2 {
namespace {

// The encoder test sequence of T.88 Annex H.2: 256 decisions, all in one
// context, and the code stream the standard gives for them.
TEST(MqEncoder, MatchesTheStandardTestSequence) {
  const std::vector<uint8_t> data = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                                     0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                                     0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
  const std::vector<uint8_t> expected = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20,
                                         0x00, 0x00, 0x41, 0x0D, 0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF,
                                         0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};
  MqEncoder mq;
  ArithContext cx = 0;
  for (uint8_t byte : data) {
    for (int i = 7; i >= 0; --i) mq.Encode(cx, (byte >> i) & 1);
  }
  EXPECT_EQ(mq.Finish(), expected);
}

TEST(MqEncoder, IsReusableAfterFinish) {
  MqEncoder mq;
  ArithContext a = 0;
  for (int i = 0; i < 100; ++i) mq.Encode(a, i % 3 == 0);
  const std::vector<uint8_t> first = mq.Finish();
  ArithContext b = 0;
  for (int i = 0; i < 100; ++i) mq.Encode(b, i % 3 == 0);
  EXPECT_EQ(mq.Finish(), first);
}

// Long runs of one decision drive the carry and 0xFF stuffing paths; the
// stream must never contain 0xFF followed by a byte above 0x8F before the
// end marker (that would read as a marker).
TEST(MqEncoder, NeverEmitsAMarkerInsideTheStream) {
  for (int pattern = 0; pattern < 4; ++pattern) {
    MqEncoder mq;
    ArithContext cx[4] = {};
    uint32_t state = 12345u + pattern;
    for (int i = 0; i < 200000; ++i) {
      state = state * 1103515245u + 12345u;
      const int c = (state >> 16) & 3;
      const int bit = pattern == 0 ? 1 : pattern == 1 ? ((state >> 20) & 15) == 0 : (state >> 24) & 1;
      mq.Encode(cx[c], bit);
    }
    const std::vector<uint8_t> out = mq.Finish();
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], 0xFF);
    EXPECT_EQ(out[out.size() - 1], 0xAC);
    for (size_t i = 0; i + 2 < out.size(); ++i) {
      if (out[i] == 0xFF) {
        EXPECT_LE(out[i + 1], 0x8F) << "at byte " << i;
      }
    }
  }
}

}  // namespace
}  // namespace pixdoc::jbig2
