#include "run/settings_record.h"

#include <array>
#include <sstream>
#include <string_view>
#include <variant>

#include "run/record_fields.h"

namespace pixdoc {
namespace {

using Field = std::variant<int ConversionSettings::*, bool ConversionSettings::*>;

struct NamedField {
  std::string_view name;
  Field field;
};

// Every field of ConversionSettings: a field added there must be added here,
// or a resumed run would not notice that it changed.
constexpr std::array<NamedField, 10> kFields{{
    {"ColourFactor", &ConversionSettings::ColourFactor},
    {"GrayFactor", &ConversionSettings::GrayFactor},
    {"BwFactor", &ConversionSettings::BwFactor},
    {"JpegQuality", &ConversionSettings::JpegQuality},
    {"BwToJbig2", &ConversionSettings::BwToJbig2},
    {"BwAsColour", &ConversionSettings::BwAsColour},
    {"ColourToJpeg2000", &ConversionSettings::ColourToJpeg2000},
    {"TwoLayer", &ConversionSettings::TwoLayer},
    {"TextRed", &ConversionSettings::TextRed},
    {"OcrLanguage", &ConversionSettings::OcrLanguage},
}};

long long ValueOf(const ConversionSettings& settings, const Field& field) {
  if (const auto* number = std::get_if<int ConversionSettings::*>(&field)) {
    return settings.**number;
  }
  return settings.*std::get<bool ConversionSettings::*>(field) ? 1 : 0;
}

bool SetValue(ConversionSettings& settings, const Field& field, long long value) {
  if (const auto* number = std::get_if<int ConversionSettings::*>(&field)) {
    if (value < -2147483648LL || value > 2147483647LL) return false;
    settings.**number = static_cast<int>(value);
    return true;
  }
  if (value != 0 && value != 1) return false;
  settings.*std::get<bool ConversionSettings::*>(field) = value == 1;
  return true;
}

}  // namespace

std::string SettingsText(const ConversionSettings& settings) {
  std::string text;
  for (const NamedField& named : kFields) {
    if (!text.empty()) text += ' ';
    text.append(named.name).append("=").append(std::to_string(ValueOf(settings, named.field)));
  }
  return text;
}

std::optional<ConversionSettings> ParseSettingsText(const std::string& text) {
  ConversionSettings settings;
  std::istringstream items(text);
  std::string item;
  size_t seen = 0;
  for (const NamedField& named : kFields) {
    if (!(items >> item)) return std::nullopt;
    const std::string prefix = std::string(named.name) + "=";
    if (!item.starts_with(prefix)) return std::nullopt;
    const auto value = FieldNumber(std::string_view(item).substr(prefix.size()));
    if (!value || !SetValue(settings, named.field, *value)) return std::nullopt;
    ++seen;
  }
  if (items >> item) return std::nullopt;
  return seen == kFields.size() ? std::optional(settings) : std::nullopt;
}

std::vector<std::string> SettingsChanges(const ConversionSettings& before,
                                         const ConversionSettings& now) {
  std::vector<std::string> changes;
  for (const NamedField& named : kFields) {
    const long long old = ValueOf(before, named.field);
    const long long current = ValueOf(now, named.field);
    if (old != current) {
      changes.push_back(std::string(named.name) + " " + std::to_string(old) + "→" +
                        std::to_string(current));
    }
  }
  return changes;
}

}  // namespace pixdoc
