// The settings text of journals, plans and worker jobs: the fields of the
// "更多设置…" dialog appear only when set, so texts written before them
// still read, and a changed one is named.
#include <gtest/gtest.h>

#include <string>

#include "src/run/settings_record.h"

namespace pixdoc {
namespace {

constexpr char kDefaultText[] =
    "ColourFactor=15 GrayFactor=3 BwFactor=1 JpegQuality=80 BwToJbig2=1 BwAsColour=0 "
    "ColourToJpeg2000=1 TwoLayer=0 TextRed=0 OcrLanguage=0";

TEST(SettingsRecord, DefaultsWriteTheTextOfEarlierVersions) {
  EXPECT_EQ(SettingsText(ConversionSettings{}), kDefaultText);
}

TEST(SettingsRecord, LaterFieldsRoundTripWhenSet) {
  ConversionSettings settings;
  settings.Turning = PageTurning::Always;
  settings.PdfA = PdfAConformance::A1b;
  settings.ColourMrc = true;
  settings.Deskew = true;
  const std::string text = SettingsText(settings);
  EXPECT_EQ(text, std::string(kDefaultText) + " Turning=2 PdfA=3 ColourMrc=1 Deskew=1");
  const auto back = ParseSettingsText(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Turning, PageTurning::Always);
  EXPECT_EQ(back->PdfA, PdfAConformance::A1b);
  EXPECT_TRUE(back->ColourMrc);
  EXPECT_TRUE(back->Deskew);
  EXPECT_TRUE(SettingsChanges(settings, *back).empty());
}

TEST(SettingsRecord, OneLaterFieldAloneReads) {
  const auto back = ParseSettingsText(std::string(kDefaultText) + " PdfA=1");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->PdfA, PdfAConformance::A2u);
  EXPECT_EQ(back->Turning, PageTurning::TwoLayerOnly);
  EXPECT_FALSE(back->ColourMrc);
  EXPECT_FALSE(back->Deskew);
  const auto deskew = ParseSettingsText(std::string(kDefaultText) + " Deskew=1");
  ASSERT_TRUE(deskew);
  EXPECT_TRUE(deskew->Deskew);
  EXPECT_FALSE(deskew->ColourMrc);
}

TEST(SettingsRecord, RefusesWhatNoWriterWrites) {
  const std::string base = kDefaultText;
  for (const std::string& text : {
           base + " Turning=3",                 // no such choice
           base + " PdfA=-1",
           base + " ColourMrc=2",
           base + " Deskew=2",
           base + " Deskew=1 ColourMrc=1",      // out of order
           base + " PdfA=1 Turning=1",          // out of order
           base + " Turning=1 Turning=1",       // twice
           base + " Unknown=1",
           base + " PdfA=",
           std::string("GrayFactor=3"),          // earlier fields are not optional
       }) {
    EXPECT_FALSE(ParseSettingsText(text)) << text;
  }
}

TEST(SettingsRecord, ChangesNameTheLaterFields) {
  ConversionSettings before;
  ConversionSettings now;
  now.Turning = PageTurning::Never;
  now.ColourMrc = true;
  const auto changes = SettingsChanges(before, now);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0], "Turning 0→1");
  EXPECT_EQ(changes[1], "ColourMrc 0→1");
}

}  // namespace
}  // namespace pixdoc
