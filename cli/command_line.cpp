/*
 * Turns the arguments after the program name into a CommandLine in two passes. ReadOptions takes
 * every option wherever it stands and collects the other words as names; ReadCommand then picks
 * the command from the first name and checks the names and the given options against it. The
 * option table decides what each option sets, through member pointers into CommandLine or its
 * settings. The first refusal stops parsing and is returned as a UsageError with its message;
 * --help and --version win over any command, but a refusal met while reading options comes first.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "cli/accepted_options.h"
#include "src/ocr/text_layer/text_outputs.h"
#include "src/settings/conversion_settings.h"

namespace pixdoc::cli {
namespace {

// The language names --ocr-lang takes besides the codes: the list's own
// items and the recognizer's language identifiers, in code order.
constexpr std::string_view kEngineLanguageNames[] = {"chi_sim", "chi_tra", "eng", "kor",
                                                     "jpn",     "rus",     "fra"};

// A whole number is returned as it is, leaving the range check to SetLanguage; otherwise the text
// is matched against the list's item and the engine name for each code from 0 to 6, so "eng" gives
// 2.
std::optional<int> ParseLanguage(std::string_view text) {
  if (const auto code = WholeNumber(text)) return code;
  for (int code = 0; code < 7; ++code) {
    if (text == OcrLanguageItems()[static_cast<size_t>(code)] ||
        text == kEngineLanguageNames[code]) {
      return code;
    }
  }
  return std::nullopt;
}

// The values --turn-pages takes.
std::optional<PageTurning> ParsePageTurning(std::string_view text) {
  if (text == "two-layer") return PageTurning::TwoLayerOnly;
  if (text == "never") return PageTurning::Never;
  if (text == "always") return PageTurning::Always;
  return std::nullopt;
}

// For a range from 1 to 64 this reads "1 to 64".
std::string RangeText(SettingRange range) {
  return std::to_string(range.minimum) + " to " + std::to_string(range.maximum);
}

// result_ collects what the options set, positional_ keeps the names in order, and help_ and
// version_ are acted on only after all options have been read.
class Parser {
 public:
  CommandLine Parse(const std::vector<std::string>& args);

 private:
  // Returns false so that a refusal ends its caller in one statement; the kind and message set
  // here are what Parse hands back.
  bool Fail(std::string message) {
    result_.kind = CommandKind::UsageError;
    result_.error = std::move(message);
    return false;
  }
  bool ReadOptions(const std::vector<std::string>& args);
  bool ReadOption(const std::vector<std::string>& args, size_t& i);
  bool SetValue(const AcceptedOption& option, const std::string& name, const std::string& value);
  bool SetNumber(const AcceptedOption& option, const std::string& name, const std::string& text);
  bool SetLanguage(const AcceptedOption& option, const std::string& name, const std::string& text);
  bool SetPdfALevel(const std::string& name, const std::string& text);
  bool SetTurning(const std::string& name, const std::string& text);
  bool SetTextOutputs(const std::string& name, const std::string& text);
  void SetSwitch(const AcceptedOption& option);
  void ReadCommand();
  void ReadRunCommand(bool plan);
  void ReadShardCommand();
  void ReadMergeCommand();
  void ReadWatchCommand();

  CommandLine result_;
  std::vector<std::string> positional_;
  bool help_ = false;
  bool version_ = false;
};

CommandLine Parser::Parse(const std::vector<std::string>& args) {
  if (!ReadOptions(args)) return result_;
  if (help_) {
    result_.kind = CommandKind::Help;
    return result_;
  }
  if (version_) {
    result_.kind = CommandKind::Version;
    return result_;
  }
  ReadCommand();
  return result_;
}

// Options and names may come in any order; false after a refusal.
bool Parser::ReadOptions(const std::vector<std::string>& args) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "-" alone and anything after "--" are names, so a file called
    // "-x.jpg" can be converted.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional_.push_back(arg);
      continue;
    }
    // Help, version and "--" must match exactly; anything else goes to ReadOption, and its refusal
    // ends the loop.
    const AcceptedOption* exact = FindOption(arg);
    if (exact && exact->kind == OptionKind::EndOfOptions) {
      optionsEnded = true;
    } else if (exact && exact->kind == OptionKind::Help) {
      help_ = true;
    } else if (exact && exact->kind == OptionKind::Version) {
      version_ = true;
    } else if (!ReadOption(args, i)) {
      return false;
    }
  }
  return true;
}

// One option at args[i] ("--name", "--name=value" or "--name value", which
// moves i past the value).
bool Parser::ReadOption(const std::vector<std::string>& args, size_t& i) {
  const std::string& arg = args[i];
  std::string name = arg;
  std::optional<std::string> value;
  // Only an option starting with "--" is split at "=": "--jobs=4" becomes the name "--jobs" and
  // the value "4", while a short option keeps any "=" in its name.
  if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
    name = arg.substr(0, eq);
    value = arg.substr(eq + 1);
  }
  const AcceptedOption* option = FindOption(name);
  // Every recognized option is recorded under its table name, even one refused later, so each
  // command can check which options were given.
  if (option) result_.givenOptions.emplace_back(option->name);
  const bool isSwitch = option && (option->kind == OptionKind::SettingSwitch ||
                                   option->kind == OptionKind::CommandSwitch);
  if (option && TakesValue(*option)) {
    if (!value) {
      // The next argument is taken as the value even when it starts with "-", so "--log-dir -x"
      // names the folder "-x".
      if (i + 1 >= args.size()) return Fail(name + " needs a value");
      value = args[++i];
    }
    return SetValue(*option, name, *value);
  }
  // A switch written with a value, such as "--quiet=yes", is refused; a name not in the table
  // falls through to the last refusal.
  if (isSwitch && !value) {
    SetSwitch(*option);
    return true;
  }
  if (isSwitch) return Fail(name + " takes no value");
  return Fail("unknown option " + name + " (names that begin with \"-\" go after \"--\")");
}

bool Parser::SetValue(const AcceptedOption& option, const std::string& name,
                      const std::string& value) {
  if (option.kind == OptionKind::Number || option.kind == OptionKind::RunNumber) {
    return SetNumber(option, name, value);
  }
  if (option.kind == OptionKind::Language) return SetLanguage(option, name, value);
  if (option.kind == OptionKind::PdfALevel) return SetPdfALevel(name, value);
  if (option.kind == OptionKind::Turning) return SetTurning(name, value);
  if (option.kind == OptionKind::TextOutputList) return SetTextOutputs(name, value);
  // A text value is refused when empty unless the option's textMayBeEmpty allows it; otherwise it
  // is stored through the option's member pointer.
  if (value.empty() && !option.textMayBeEmpty) return Fail(name + " needs a folder");
  result_.*option.text = value;
  return true;
}

bool Parser::SetNumber(const AcceptedOption& option, const std::string& name,
                       const std::string& text) {
  // Both the parse and the range come from the table: with a range of 1 to 64, "x" fails as not a
  // number and "0" as out of range. A valid value goes to the CommandLine itself when runNumber is
  // set, else to its settings.
  const auto value = WholeNumber(text);
  if (!value) {
    return Fail(name + " needs a whole number from " + RangeText(option.range) + ", not \"" +
                text + "\"");
  }
  if (*value < option.range.minimum || *value > option.range.maximum) {
    return Fail(name + " must be from " + RangeText(option.range) + "; " + text +
                " is out of range");
  }
  if (option.runNumber) {
    result_.*option.runNumber = *value;
  } else {
    result_.settings.*option.number = *value;
  }
  return true;
}

bool Parser::SetLanguage(const AcceptedOption& option, const std::string& name,
                         const std::string& text) {
  const auto code = ParseLanguage(text);
  // The code is also checked against the option's own range, so a number outside it gets the same
  // message as an unknown name.
  if (!code || *code < option.range.minimum || *code > option.range.maximum) {
    return Fail(name + " takes a code from 0 to 6 or a language name (简体中文, 繁体中文, "
                "英文, 朝鲜文, 日文, 俄文, 法文, or chi_sim, chi_tra, eng, kor, jpn, rus, "
                "fra), not \"" + text + "\"");
  }
  result_.settings.*option.number = *code;
  return true;
}

bool Parser::SetPdfALevel(const std::string& name, const std::string& text) {
  std::string level = text;
  // Case is ignored, so "2U" and "2u" both give A2u.
  for (char& c : level) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (level == "2u") {
    result_.settings.PdfA = PdfAConformance::A2u;
  } else if (level == "2b") {
    result_.settings.PdfA = PdfAConformance::A2b;
  } else if (level == "1b") {
    result_.settings.PdfA = PdfAConformance::A1b;
  } else {
    return Fail(name + " takes 2u, 2b or 1b, not \"" + text + "\"");
  }
  return true;
}

bool Parser::SetTurning(const std::string& name, const std::string& text) {
  const auto turning = ParsePageTurning(text);
  if (!turning) return Fail(name + " takes two-layer, never or always, not \"" + text + "\"");
  result_.settings.Turning = *turning;
  return true;
}

bool Parser::SetTextOutputs(const std::string& name, const std::string& text) {
  // Splits on commas, trims spaces around each item, lowercases it and ORs in its flag; "ALTO,
  // txt" sets kAltoOutput and kPlainTextOutput. The loop runs while start <= size, so "" or a
  // trailing comma yields an empty item, which is refused, and a repeated item only sets the same
  // bit again.
  int kinds = 0;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    std::string item = text.substr(start, comma - start);
    const size_t first = item.find_first_not_of(' ');
    item = first == std::string::npos
               ? ""
               : item.substr(first, item.find_last_not_of(' ') + 1 - first);
    for (char& c : item) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (item == "alto") {
      kinds |= ocr::kAltoOutput;
    } else if (item == "hocr") {
      kinds |= ocr::kHocrOutput;
    } else if (item == "txt") {
      kinds |= ocr::kPlainTextOutput;
    } else {
      return Fail(name + " takes alto, hocr and txt, comma separated, not \"" + text + "\"");
    }
    start = comma + 1;
  }
  result_.settings.TextOutputs = kinds;
  return true;
}

// A setting switch stores the table's switchValue, so a switch can turn a setting off as well as
// on; a command switch only ever sets its flag to true.
void Parser::SetSwitch(const AcceptedOption& option) {
  if (option.kind == OptionKind::SettingSwitch) {
    result_.settings.*option.flag = option.switchValue;
  } else {
    result_.*option.commandFlag = true;
  }
}

// Options that set what a conversion does: the plan fixes them for all its
// shards, so a shard takes none of them.
bool IsConversionOption(std::string_view name) {
  // True for an option in the compression or text-layer section, or for --masks, --log-dir or
  // --resume; a name not in the table is never one.
  const AcceptedOption* option = FindOption(name);
  return option != nullptr && (option->section == OptionSection::Compression ||
                               option->section == OptionSection::TextLayer ||
                               name == "--masks" || name == "--log-dir" || name == "--resume");
}

// The names: the command and its paths.
void Parser::ReadCommand() {
  // A convert with --plan becomes a shard command; the options given are already recorded, so each
  // branch only has to check them against its command.
  if (positional_.empty()) {
    Fail("no command given; try: pixdoc-cli convert INPUT OUTPUT_FOLDER");
    return;
  }
  const std::string& command = positional_[0];
  if (command == "convert" && !result_.planFolder.empty()) {
    ReadShardCommand();
  } else if (command == "convert" || command == "plan") {
    ReadRunCommand(command == "plan");
  } else if (command == "watch") {
    ReadWatchCommand();
  } else if (command == "merge") {
    ReadMergeCommand();
  } else {
    Fail("unknown command \"" + command + "\"; the commands are convert, plan, merge and watch");
  }
}

// convert INPUT OUTPUT_FOLDER, plan INPUT OUTPUT_FOLDER --shards N.
void Parser::ReadRunCommand(bool plan) {
  const std::string command = positional_[0];
  // plan refuses the shard options, --jobs and --resume, convert refuses the shard and plan
  // options, and both refuse the watch-only --settle.
  for (const std::string& name : result_.givenOptions) {
    if (name == "--settle" ||
        (plan ? (name == "--shard" || name == "--plan" || name == "--jobs" || name == "--resume")
              : (name == "--shard" || name == "--shards" || name == "--run-folder"))) {
      Fail(name + " cannot be used with " + command);
      return;
    }
  }
  // Exactly the command word and two paths: "convert a" reports 1 name given, "convert a b c"
  // reports 3.
  if (positional_.size() != 3) {
    Fail(command + " takes INPUT and OUTPUT_FOLDER, " + std::to_string(positional_.size() - 1) +
         (positional_.size() == 2 ? " name was given" : " names were given"));
    return;
  }
  if (positional_[1].empty() || positional_[2].empty()) {
    Fail("INPUT and OUTPUT_FOLDER must not be empty");
    return;
  }
  // A shard count of 0 is taken to mean --shards was not given, and plan requires it.
  if (plan && result_.shards == 0) {
    Fail("plan needs --shards N, the number of shards");
    return;
  }
  result_.input = positional_[1];
  result_.outputFolder = positional_[2];
  result_.kind = plan ? CommandKind::Plan : CommandKind::Convert;
}

// convert --plan RUN_FOLDER --shard K: the settings are the plan's.
void Parser::ReadShardCommand() {
  // Conversion options are checked first, so --masks gets the message about the plan's settings
  // rather than the plain refusal.
  for (const std::string& name : result_.givenOptions) {
    if (IsConversionOption(name)) {
      Fail(name + " cannot be used with --plan: a shard converts with the plan's settings");
      return;
    }
    if (name == "--shards" || name == "--run-folder" || name == "--settle") {
      Fail(name + " cannot be used with --plan");
      return;
    }
  }
  if (positional_.size() != 1) {
    Fail("convert --plan takes no INPUT or OUTPUT_FOLDER: they are the plan's");
    return;
  }
  // A negative shard is taken to mean --shard was not given.
  if (result_.shard < 0) {
    Fail("convert --plan needs --shard K, the shard to convert (0 is the first)");
    return;
  }
  result_.kind = CommandKind::ConvertShard;
}

// watch INPUT_FOLDER OUTPUT_FOLDER: the options of convert, and --settle.
void Parser::ReadWatchCommand() {
  // watch takes convert's options and --settle, but none of the shard, plan or resume options.
  for (const std::string& name : result_.givenOptions) {
    if (name == "--shard" || name == "--shards" || name == "--run-folder" || name == "--plan" ||
        name == "--resume") {
      Fail(name + " cannot be used with watch");
      return;
    }
  }
  if (positional_.size() != 3) {
    Fail("watch takes INPUT_FOLDER and OUTPUT_FOLDER, " + std::to_string(positional_.size() - 1) +
         (positional_.size() == 2 ? " name was given" : " names were given"));
    return;
  }
  if (positional_[1].empty() || positional_[2].empty()) {
    Fail("INPUT_FOLDER and OUTPUT_FOLDER must not be empty");
    return;
  }
  result_.input = positional_[1];
  result_.outputFolder = positional_[2];
  result_.kind = CommandKind::Watch;
}
// merge RUN_FOLDER.
void Parser::ReadMergeCommand() {
  // merge accepts only --log-dir and --quiet; any other option given is refused by name.
  for (const std::string& name : result_.givenOptions) {
    if (name != "--log-dir" && name != "--quiet") {
      Fail(name + " cannot be used with merge");
      return;
    }
  }
  if (positional_.size() != 2 || positional_[1].empty()) {
    Fail("merge takes RUN_FOLDER, the folder of the plan");
    return;
  }
  result_.planFolder = positional_[1];
  result_.kind = CommandKind::Merge;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // A fresh Parser for each call, so no state carries over from one parse to the next.
  return Parser().Parse(args);
}

}  // namespace pixdoc::cli
