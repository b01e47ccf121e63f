// The one table of pixdoc-cli's options: name, help text, range, and the
// field each one sets. The parser and --help are both made from it, and
// every default shown is read from ConversionSettings{} and CommandLine{}.
//
// Spelling: options say "colour" and "grey". --gray-factor keeps its old
// spelling and --grey-factor is accepted beside it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "src/settings/conversion_settings.h"

namespace pixdoc::cli {

// -j: at least one worker, at most a number no machine needs.
inline constexpr SettingRange kJobsRange{1, 1024};
// Shards of a planned run; shard numbers are 0-based.
inline constexpr SettingRange kShardsRange{1, 100000};
inline constexpr SettingRange kShardRange{0, 99999};
// watch --settle: seconds, up to a day.
inline constexpr SettingRange kSettleRange{0, 86400};

// The heading an option is listed under in --help.
enum class OptionSection { Compression, TextLayer, Run, Cluster };

enum class OptionKind {
  Number,         // a whole number within `range`, into the settings field `number`
  RunNumber,      // a whole number within `range`, into the command-line field `runNumber`
  Language,       // an OCR language code or name, into the settings field `number`
  PdfALevel,      // 2u, 2b or 1b, into the settings field PdfA
  Turning,        // "two-layer", "never" or "always", into ConversionSettings::Turning
  TextOutputList, // alto, hocr and txt, comma separated, into ConversionSettings::TextOutputs
  SettingSwitch,  // sets the settings flag `flag` to `switchValue`
  Text,           // a text into the command-line field `text`
  CommandSwitch,  // sets the command-line flag `commandFlag`
  Help,           // -h, --help
  Version,        // --version
  EndOfOptions,   // --: everything after it is a name
};

struct AcceptedOption {
  OptionSection section;
  OptionKind kind;
  std::string_view name;       // "--colour-factor"
  std::string_view shortName;  // "-q"; empty when there is none
  std::string_view alias;      // another long name with the same meaning; may be empty
  std::string_view valueName;  // "N", "L", "LIST", "DIR"; empty for an option without value
  // The help text as printed, lines split by "\n"; "{range}" and "{default}"
  // are filled in from `range` and the default of the field.
  std::string_view help;
  int ConversionSettings::*number = nullptr;
  SettingRange range{0, 0};
  bool ConversionSettings::*flag = nullptr;
  bool switchValue = true;
  std::string CommandLine::*text = nullptr;
  bool textMayBeEmpty = true;
  bool CommandLine::*commandFlag = nullptr;
  int CommandLine::*runNumber = nullptr;
};

// Every option, in the order --help lists them.
std::span<const AcceptedOption> AcceptedOptions();

// The option called `name` (its name, short name or alias); null when none is.
const AcceptedOption* FindOption(std::string_view name);

// Whether the option is followed by a value ("--name VALUE" or "--name=VALUE").
bool TakesValue(const AcceptedOption& option);

// The option's help text with range and default filled in; lines split by
// "\n" as --help prints them.
std::string OptionDescription(const AcceptedOption& option);

// The option's help entry: the name column, then its help text with range
// and default filled in, continuation lines indented under the text.
std::string OptionHelp(const AcceptedOption& option);

}  // namespace pixdoc::cli
