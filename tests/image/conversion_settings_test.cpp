// The settings record: defaults, and the rules that turn a control's state
// into a field value.
#include <gtest/gtest.h>

#include "src/settings/conversion_settings.h"

namespace pixdoc {
namespace {

TEST(ConversionSettings, Defaults) {
  const ConversionSettings s;
  EXPECT_EQ(s.ColourFactor, 15);
  EXPECT_EQ(s.GrayFactor, 3);
  EXPECT_EQ(s.BwFactor, 1);
  EXPECT_EQ(s.JpegQuality, 80);
  EXPECT_TRUE(s.BwToJbig2);
  EXPECT_FALSE(s.BwAsColour);
  EXPECT_TRUE(s.ColourToJpeg2000);
  EXPECT_FALSE(s.TwoLayer);
  EXPECT_FALSE(s.TextRed);
  EXPECT_EQ(s.OcrLanguage, 0);
}

// Only a whole decimal integer with an optional sign is read. Letters, a decimal point, a lone
// sign, empty text or a value too large for int (99999999999) all read as 0.
TEST(ConversionSettings, SpinTextReadsAsTyped) {
  struct Case { const char* text; int value; };
  const Case cases[] = {{"15", 15},   {"abc", 0},  {"1500", 1500}, {"-5", -5}, {"+7", 7},
                        {"", 0},      {"12a", 0},  {"1.5", 0},     {"+", 0},  {"-", 0},
                        {"99999999999", 0}};
  for (const Case& c : cases) EXPECT_EQ(SpinTextValue(c.text), c.value) << c.text;
}

// kFactorRange clamps values to 0 through 1000; kJpegQualityRange tops out at 100.
TEST(ConversionSettings, FocusLeavingClampsIntoRange) {
  EXPECT_EQ(ClampSetting(1500, kFactorRange), 1000);
  EXPECT_EQ(ClampSetting(-3, kFactorRange), 0);
  EXPECT_EQ(ClampSetting(500, kFactorRange), 500);
  EXPECT_EQ(ClampSetting(101, kJpegQualityRange), 100);
}

TEST(ConversionSettings, LanguageCodes) {
  const char* items[] = {"简体中文", "繁体中文", "英文", "朝鲜文", "日文", "俄文", "法文"};
  ASSERT_EQ(OcrLanguageItems().size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(OcrLanguageItems()[i], items[i]);
  // An index within 0 to 6 maps to itself. Both -1 (no selection) and an index past the list fall
  // back to 0.
  EXPECT_EQ(OcrLanguageFromIndex(-1), 0);  // no selection
  EXPECT_EQ(OcrLanguageFromIndex(0), 0);
  EXPECT_EQ(OcrLanguageFromIndex(3), 3);
  EXPECT_EQ(OcrLanguageFromIndex(6), 6);
  EXPECT_EQ(OcrLanguageFromIndex(7), 0);
}

}  // namespace
}  // namespace pixdoc
