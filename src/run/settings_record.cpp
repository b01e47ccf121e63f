/*
 * Writes ConversionSettings as a line of name=number items, reads such a line back, and lists the
 * fields that differ between two settings. A single table, kFields, drives every function, so all
 * of them see the fields in the same order. Each field is reached through a member pointer held in
 * a variant and handled as a long long. Later fields may be left out of a text and then read as
 * their defaults, while every other field must be present and in table order.
 */
#include "src/run/settings_record.h"

#include <array>
#include <sstream>
#include <string_view>
#include <type_traits>
#include <variant>

#include "src/run/record_fields.h"

namespace pixdoc {
namespace {

using Field = std::variant<int ConversionSettings::*, bool ConversionSettings::*,
                           PageTurning ConversionSettings::*,
                           PdfAConformance ConversionSettings::*>;

// A row of kFields: the text written before "=" and the member it stands for.
struct NamedField {
  std::string_view name;
  Field field;
  // A later field: written only when it differs from its default, so that
  // the texts of runs that do not use it stay as they always were, and
  // read as its default when the text leaves it out.
  bool later = false;
};

// Every field of ConversionSettings: a field added there must be added here,
// or a resumed run would not notice that it changed. Later fields come last.
constexpr std::array<NamedField, 17> kFields{{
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
    {"Turning", &ConversionSettings::Turning, true},
    {"PdfA", &ConversionSettings::PdfA, true},
    {"ColourMrc", &ConversionSettings::ColourMrc, true},
    {"PdfPerFolder", &ConversionSettings::PdfPerFolder, true},
    {"KeepSourceCoding", &ConversionSettings::KeepSourceCoding, true},
    {"TextOutputs", &ConversionSettings::TextOutputs, true},
    {"Deskew", &ConversionSettings::Deskew, true},
}};

// The largest value each kind of field takes (the smallest is 0, but for
// plain numbers).
constexpr long long kLastTurning = static_cast<long long>(PageTurning::Always);
// SetEnum accepts only numbers from 0 up to these values.
constexpr long long kLastPdfA = static_cast<long long>(PdfAConformance::A1b);

// Settings are const here, so a bool member reads as const bool and is written as 0 or 1; int and
// enum members are cast to their numbers.
long long ValueOf(const ConversionSettings& settings, const Field& field) {
  return std::visit(
      [&settings](auto member) -> long long {
        using Value = std::remove_reference_t<decltype(settings.*member)>;
        if constexpr (std::is_same_v<Value, const bool>) return settings.*member ? 1 : 0;
        else return static_cast<long long>(settings.*member);
      },
      field);
}

// The range is checked before the cast, so no out-of-range number ever becomes an enum value; on
// refusal the target is left unchanged.
template <typename Enum>
bool SetEnum(Enum& target, long long value, long long last) {
  if (value < 0 || value > last) return false;
  target = static_cast<Enum>(value);
  return true;
}

bool SetValue(ConversionSettings& settings, const Field& field, long long value) {
  if (const auto* number = std::get_if<int ConversionSettings::*>(&field)) {
    // Numbers beyond int's range are refused rather than cut down.
    if (value < -2147483648LL || value > 2147483647LL) return false;
    // A sum of the text file kinds' bits: 1, 2 and 4.
    if (*number == &ConversionSettings::TextOutputs && (value < 0 || value > 7)) return false;
    settings.**number = static_cast<int>(value);
    return true;
  }
  if (const auto* turning = std::get_if<PageTurning ConversionSettings::*>(&field)) {
    return SetEnum(settings.**turning, value, kLastTurning);
  }
  if (const auto* pdfa = std::get_if<PdfAConformance ConversionSettings::*>(&field)) {
    return SetEnum(settings.**pdfa, value, kLastPdfA);
  }
  // The only alternative left is a bool member, which accepts nothing but 0 or 1.
  if (value != 0 && value != 1) return false;
  settings.*std::get<bool ConversionSettings::*>(field) = value == 1;
  return true;
}

bool AtDefault(const ConversionSettings& settings, const Field& field) {
  // A later field counts as default when it matches a default-constructed ConversionSettings.
  return ValueOf(settings, field) == ValueOf(ConversionSettings{}, field);
}

std::string FieldsText(const ConversionSettings& settings, bool full) {
  std::string text;
  for (const NamedField& named : kFields) {
    // With full false, a later field at its default is left out. For example, default settings
    // with only Deskew changed to 1 give the ten earlier items followed by "Deskew=1".
    if (!full && named.later && AtDefault(settings, named.field)) continue;
    if (!text.empty()) text += ' ';
    text.append(named.name).append("=").append(std::to_string(ValueOf(settings, named.field)));
  }
  return text;
}

}  // namespace

std::string SettingsText(const ConversionSettings& settings) { return FieldsText(settings, false); }

std::string FullSettingsText(const ConversionSettings& settings) {
  return FieldsText(settings, true);
}

std::vector<std::string> UnstatedSettings(const std::string& text) {
  std::vector<std::string> unstated;
  for (const NamedField& named : kFields) {
    const std::string item = std::string(named.name) + "=";
    // A name counts only at the text's start or after a space, so it must match from the first
    // letter of an item.
    const bool stated = text.starts_with(item) || text.find(" " + item) != std::string::npos;
    if (!stated) unstated.emplace_back(named.name);
  }
  return unstated;
}

std::optional<ConversionSettings> ParseSettingsText(const std::string& text) {
  ConversionSettings settings;
  std::istringstream items(text);
  std::string item;
  // Holds one item read ahead. Whether it was consumed decides if it is tried again against the
  // next row.
  bool pending = static_cast<bool>(items >> item);
  for (const NamedField& named : kFields) {
    const std::string prefix = std::string(named.name) + "=";
    // A later field that does not match is skipped at its default, and the same item is tried on
    // the next row. Thus "…OcrLanguage=0 PdfA=1" skips Turning and then matches PdfA. A missing
    // earlier field refuses the whole text.
    if (!pending || !item.starts_with(prefix)) {
      if (named.later) continue;
      return std::nullopt;
    }
    const auto value = FieldNumber(std::string_view(item).substr(prefix.size()));
    // Either a value that FieldNumber rejects or one SetValue finds out of range refuses the whole
    // text.
    if (!value || !SetValue(settings, named.field, *value)) return std::nullopt;
    pending = static_cast<bool>(items >> item);
  }
  // An item left over refuses the text, whether it is an unknown name or a field out of order:
  // "Deskew=1 Turning=0" matches Deskew at the last row and leaves Turning unread.
  if (pending) return std::nullopt;
  return settings;
}

std::vector<std::string> SettingsChanges(const ConversionSettings& before,
                                         const ConversionSettings& now) {
  std::vector<std::string> changes;
  for (const NamedField& named : kFields) {
    const long long old = ValueOf(before, named.field);
    const long long current = ValueOf(now, named.field);
    // Values are compared as numbers, giving lines such as "JpegQuality 80→60" in table order.
    if (old != current) {
      changes.push_back(std::string(named.name) + " " + std::to_string(old) + "→" +
                        std::to_string(current));
    }
  }
  return changes;
}

}  // namespace pixdoc
