// The settings text of journals, plans and worker jobs: the fields of the
// "更多设置…" dialog appear only when set, so texts written before them
// still read, and a changed one is named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  settings.KeepSourceCoding = true;
  settings.Deskew = true;
  const std::string text = SettingsText(settings);
  EXPECT_EQ(text, std::string(kDefaultText) +
                      " Turning=2 PdfA=3 ColourMrc=1 KeepSourceCoding=1 Deskew=1");
  const auto back = ParseSettingsText(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Turning, PageTurning::Always);
  EXPECT_EQ(back->PdfA, PdfAConformance::A1b);
  EXPECT_TRUE(back->ColourMrc);
  EXPECT_TRUE(back->KeepSourceCoding);
  EXPECT_TRUE(back->Deskew);
  EXPECT_TRUE(SettingsChanges(settings, *back).empty());
}

// What a journal or a plan keeps: every field, defaults included, so a later
// build can tell which of its fields an earlier one did not state.
TEST(SettingsRecord, TheFullTextStatesEveryFieldAndTheUnstatedAreNamed) {
  const std::string full = FullSettingsText(ConversionSettings{});
  EXPECT_EQ(full, std::string(kDefaultText) +
                      " Turning=0 PdfA=0 ColourMrc=0 PdfPerFolder=0 KeepSourceCoding=0"
                      " TextOutputs=0 Deskew=0");
  const auto back = ParseSettingsText(full);
  ASSERT_TRUE(back);
  EXPECT_TRUE(SettingsChanges(ConversionSettings{}, *back).empty());
  EXPECT_TRUE(UnstatedSettings(full).empty());
  EXPECT_EQ(UnstatedSettings(kDefaultText),
            (std::vector<std::string>{"Turning", "PdfA", "ColourMrc", "PdfPerFolder",
                                      "KeepSourceCoding", "TextOutputs", "Deskew"}));
  EXPECT_EQ(UnstatedSettings(std::string(kDefaultText) + " PdfA=1"),
            (std::vector<std::string>{"Turning", "ColourMrc", "PdfPerFolder", "KeepSourceCoding",
                                      "TextOutputs", "Deskew"}));
  EXPECT_EQ(UnstatedSettings("GrayFactor=3 XColourFactor=15").front(), "ColourFactor");
}

TEST(SettingsRecord, OneLaterFieldAloneReads) {
  const auto back = ParseSettingsText(std::string(kDefaultText) + " PdfA=1");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->PdfA, PdfAConformance::A2u);
  EXPECT_EQ(back->Turning, PageTurning::TwoLayerOnly);
  EXPECT_FALSE(back->ColourMrc);
  EXPECT_FALSE(back->KeepSourceCoding);
  const auto kept = ParseSettingsText(std::string(kDefaultText) + " KeepSourceCoding=1");
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->KeepSourceCoding);
  EXPECT_FALSE(kept->ColourMrc);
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
           base + " KeepSourceCoding=2",
           base + " KeepSourceCoding=1 ColourMrc=1",  // out of order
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

TEST(SettingsRecord, TextOutputsAreWrittenOnlyWhenAskedForAndHoldOnlyTheirKinds) {
  ConversionSettings settings;
  settings.TextOutputs = 5;
  const std::string text = SettingsText(settings);
  EXPECT_EQ(text, std::string(kDefaultText) + " TextOutputs=5");
  const auto back = ParseSettingsText(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->TextOutputs, 5);
  EXPECT_EQ(ParseSettingsText(std::string(kDefaultText) + " ColourMrc=1 TextOutputs=7")->TextOutputs,
            7);
  EXPECT_EQ(ParseSettingsText(kDefaultText)->TextOutputs, 0);
  for (const char* wrong : {" TextOutputs=8", " TextOutputs=-1", " TextOutputs=7 ColourMrc=1"}) {
    EXPECT_FALSE(ParseSettingsText(std::string(kDefaultText) + wrong)) << wrong;
  }
  ConversionSettings none;
  const auto changes = SettingsChanges(none, settings);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], "TextOutputs 0→5");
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

// One PDF per folder is a later field: absent from the texts of runs that
// do not ask for it, and a resume with the other choice is told of it.
TEST(SettingsRecord, PdfPerFolderIsWrittenOnlyWhenSet) {
  EXPECT_EQ(SettingsText(ConversionSettings{}), kDefaultText);
  ConversionSettings perFolder;
  perFolder.PdfPerFolder = true;
  perFolder.ColourMrc = true;
  const std::string text = SettingsText(perFolder);
  EXPECT_EQ(text, std::string(kDefaultText) + " ColourMrc=1 PdfPerFolder=1");
  const auto back = ParseSettingsText(text);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->PdfPerFolder);
  EXPECT_FALSE(ParseSettingsText(std::string(kDefaultText) + " PdfPerFolder=2"));
  EXPECT_EQ(SettingsChanges(ConversionSettings{}, perFolder),
            (std::vector<std::string>{"ColourMrc 0→1", "PdfPerFolder 0→1"}));
}

}  // namespace
}  // namespace pixdoc
