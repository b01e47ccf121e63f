/*
 * Checks that FormatReal prints a double in the %.15g general form: at most fifteen significant
 * digits, trailing zeros dropped, and exponent notation for sixteen-digit magnitudes or values
 * below 1e-4.
 */
#include "src/util/real_text.h"

#include <gtest/gtest.h>

namespace pixdoc {
namespace {

TEST(FormatReal, GeneralFormWithFifteenSignificantDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.4, "0.4"},
      {1 * 0.5 / 1000 + 0.4, "0.4005"},  // 0.40050000000000002 in binary
      {0.1 + 0.2 + 0.3, "0.6"},          // 0.6000000000000001 in binary
      {0.9, "0.9"},
      {12, "12"},
      {-0.25, "-0.25"},
      {1.0 / 3, "0.333333333333333"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346e+15"},
      {0.00001, "1e-05"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatReal(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace pixdoc
