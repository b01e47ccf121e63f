// Conversion settings as one text, so a run's journal can fix the settings
// it was started with and a resumed run can say exactly which one changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "src/settings/conversion_settings.h"

namespace pixdoc {

// "ColourFactor=15 GrayFactor=3 ... OcrLanguage=0": every field, in the
// order of the struct, booleans and choices as numbers. The fields of the
// "更多设置…" dialog follow only where they differ from their defaults, so
// that stored texts of runs without them read and compare as before.
[[nodiscard]] std::string SettingsText(const ConversionSettings& settings);

// Every field, defaults included, in the form of SettingsText: what a
// journal or a plan keeps, so that a later build can tell whether the
// settings it reads state all it would convert with.
[[nodiscard]] std::string FullSettingsText(const ConversionSettings& settings);

// The names of this build's fields that `text` (SettingsText,
// FullSettingsText) does not state, in the order of the struct.
[[nodiscard]] std::vector<std::string> UnstatedSettings(const std::string& text);

// The settings written by SettingsText or FullSettingsText; nothing when the text is not such a
// list (a field missing, unknown or not a number).
[[nodiscard]] std::optional<ConversionSettings> ParseSettingsText(const std::string& text);

// Each field whose value differs, as "name old→new".
[[nodiscard]] std::vector<std::string> SettingsChanges(const ConversionSettings& before,
                                                       const ConversionSettings& now);

}  // namespace pixdoc
