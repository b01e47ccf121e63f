#include "command_line.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "settings/conversion_settings.h"

namespace pixdoc::cli {
namespace {

// The language names --ocr-lang takes besides the codes: the list's own
// items and the recognizer's language identifiers, in code order.
constexpr std::string_view kEngineLanguageNames[] = {"chi_sim", "chi_tra", "eng", "kor",
                                                     "jpn",     "rus",     "fra"};

std::optional<int> ParseInteger(std::string_view text) {
  int value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, errc] = std::from_chars(first, last, value);
  if (first == last || errc != std::errc{} || end != last) return std::nullopt;
  return value;
}

std::optional<int> ParseLanguage(std::string_view text) {
  if (const auto code = ParseInteger(text)) return code;
  for (int code = 0; code < 7; ++code) {
    if (text == OcrLanguageItems()[static_cast<size_t>(code)] ||
        text == kEngineLanguageNames[code]) {
      return code;
    }
  }
  return std::nullopt;
}

struct Parser {
  CommandLine result;

  bool Fail(std::string message) {
    result.kind = CommandKind::UsageError;
    result.error = std::move(message);
    return false;
  }

  bool SetNumber(const std::string& option, const std::string& text, SettingRange range,
                 int& field) {
    const auto value = ParseInteger(text);
    if (!value) {
      return Fail(option + " needs a whole number from " + std::to_string(range.minimum) +
                  " to " + std::to_string(range.maximum) + ", not \"" + text + "\"");
    }
    if (*value < range.minimum || *value > range.maximum) {
      return Fail(option + " must be from " + std::to_string(range.minimum) + " to " +
                  std::to_string(range.maximum) + "; " + text + " is out of range");
    }
    field = *value;
    return true;
  }

  bool SetLanguage(const std::string& option, const std::string& text) {
    const auto code = ParseLanguage(text);
    if (!code || *code < kOcrLanguageRange.minimum || *code > kOcrLanguageRange.maximum) {
      return Fail(option + " takes a code from 0 to 6 or a language name (简体中文, 繁体中文, "
                  "英文, 朝鲜文, 日文, 俄文, 法文, or chi_sim, chi_tra, eng, kor, jpn, rus, "
                  "fra), not \"" + text + "\"");
    }
    result.settings.OcrLanguage = *code;
    return true;
  }

  // Options that take a value; the handler returns false after Fail.
  bool ValueOption(const std::string& name, const std::string& value) {
    ConversionSettings& s = result.settings;
    if (name == "--colour-factor") return SetNumber(name, value, kFactorRange, s.ColourFactor);
    if (name == "--gray-factor") return SetNumber(name, value, kFactorRange, s.GrayFactor);
    if (name == "--bw-factor") return SetNumber(name, value, kFactorRange, s.BwFactor);
    if (name == "--jpeg-quality") return SetNumber(name, value, kJpegQualityRange, s.JpegQuality);
    if (name == "--ocr-lang") return SetLanguage(name, value);
    if (name == "--masks") {
      result.masks = value;
      return true;
    }
    if (name == "--log-dir") {
      if (value.empty()) return Fail("--log-dir needs a folder");
      result.logFolder = value;
      return true;
    }
    return Fail("unknown option " + name);
  }

  static bool TakesValue(const std::string& name) {
    return name == "--colour-factor" || name == "--gray-factor" || name == "--bw-factor" ||
           name == "--jpeg-quality" || name == "--ocr-lang" || name == "--masks" ||
           name == "--log-dir";
  }

  // Switches; false when the name is not one.
  bool Switch(const std::string& name) {
    ConversionSettings& s = result.settings;
    if (name == "--bw-g4") s.BwToJbig2 = false;
    else if (name == "--bw-as-colour") s.BwAsColour = true;
    else if (name == "--colour-jpeg") s.ColourToJpeg2000 = false;
    else if (name == "--two-layer") s.TwoLayer = true;
    else if (name == "--text-red") s.TextRed = true;
    else if (name == "--quiet" || name == "-q") result.quiet = true;
    else return false;
    return true;
  }

  void Parse(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    bool help = false;
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& arg = args[i];
      // "-" alone and anything after "--" are names, so a file called
      // "-x.jpg" can be converted.
      if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
        positional.push_back(arg);
        continue;
      }
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      if (arg == "--help" || arg == "-h") {
        help = true;
        continue;
      }
      std::string name = arg;
      std::optional<std::string> value;
      if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
      }
      if (TakesValue(name)) {
        if (!value) {
          if (i + 1 >= args.size()) {
            Fail(name + " needs a value");
            return;
          }
          value = args[++i];
        }
        if (!ValueOption(name, *value)) return;
        continue;
      }
      if (!value && Switch(name)) continue;
      if (value && (name == "--bw-g4" || name == "--bw-as-colour" || name == "--colour-jpeg" ||
                    name == "--two-layer" || name == "--text-red" || name == "--quiet")) {
        Fail(name + " takes no value");
        return;
      }
      Fail("unknown option " + name + " (names that begin with \"-\" go after \"--\")");
      return;
    }

    if (help) {
      result.kind = CommandKind::Help;
      return;
    }
    if (positional.empty()) {
      Fail("no command given; try: pixdoc-cli convert INPUT OUTPUT_FOLDER");
      return;
    }
    if (positional[0] != "convert") {
      Fail("unknown command \"" + positional[0] + "\"; the command is convert");
      return;
    }
    if (positional.size() != 3) {
      Fail("convert takes INPUT and OUTPUT_FOLDER, " + std::to_string(positional.size() - 1) +
           (positional.size() == 2 ? " name was given" : " names were given"));
      return;
    }
    if (positional[1].empty() || positional[2].empty()) {
      Fail("INPUT and OUTPUT_FOLDER must not be empty");
      return;
    }
    result.input = positional[1];
    result.outputFolder = positional[2];
    result.kind = CommandKind::Convert;
  }
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  Parser parser;
  parser.Parse(args);
  return parser.result;
}

}  // namespace pixdoc::cli
