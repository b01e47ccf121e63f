#include "cli/completion_script.h"

#include <string_view>

#include "cli/accepted_options.h"

namespace pixdoc::cli {
namespace {

// The option's names joined by "|", as a bash case pattern.
std::string CasePattern(const AcceptedOption& option) {
  std::string pattern(option.name);
  if (!option.shortName.empty()) pattern.append("|").append(option.shortName);
  if (!option.alias.empty()) pattern.append("|").append(option.alias);
  return pattern;
}

std::string AllNames() {
  std::string names;
  for (const AcceptedOption& option : AcceptedOptions()) {
    if (option.kind == OptionKind::EndOfOptions) continue;
    for (const std::string_view name : {option.shortName, option.name, option.alias}) {
      if (!name.empty()) names.append(names.empty() ? "" : " ").append(name);
    }
  }
  return names;
}

// A case of the option before the word being completed: what its value is.
std::string ValueCase(const AcceptedOption& option) {
  const std::string pattern = "    " + CasePattern(option) + ")\n";
  if (option.valueName == "DIR") {
    return pattern +
           "      compopt -o filenames 2>/dev/null\n"
           "      COMPREPLY=($(compgen -d -- \"$cur\"))\n"
           "      return;;\n";
  }
  if (option.kind == OptionKind::Language) {
    std::string codes;
    for (int code = option.range.minimum; code <= option.range.maximum; ++code) {
      codes.append(codes.empty() ? "" : " ").append(std::to_string(code));
    }
    return pattern + "      COMPREPLY=($(compgen -W '" + codes + "' -- \"$cur\"))\n      return;;\n";
  }
  if (option.kind == OptionKind::PdfALevel) {
    return pattern + "      COMPREPLY=($(compgen -W '2u 2b 1b' -- \"$cur\"))\n      return;;\n";
  }
  if (option.kind == OptionKind::Turning) {
    return pattern + "      COMPREPLY=($(compgen -W 'two-layer never always' -- \"$cur\"))\n"
                     "      return;;\n";
  }
  if (option.kind == OptionKind::TextOutputList) {
    return pattern + "      COMPREPLY=($(compgen -W 'alto hocr txt alto,hocr,txt' -- \"$cur\"))\n"
                     "      return;;\n";
  }
  // A number or a list of the user's own: nothing to offer.
  return pattern + "      return;;\n";
}

}  // namespace

std::string BashCompletion() {
  std::string script =
      "# bash completion for pixdoc-cli, made from its option table; do not edit.\n"
      "_pixdoc_cli()\n"
      "{\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  COMPREPLY=()\n"
      "  case $prev in\n";
  std::string valuePattern;
  for (const AcceptedOption& option : AcceptedOptions()) {
    if (!TakesValue(option)) continue;
    script += ValueCase(option);
    valuePattern.append(valuePattern.empty() ? "" : "|").append(CasePattern(option));
  }
  script +=
      "  esac\n"
      "  if [[ $cur == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W '" + AllNames() + "' -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  # The command is the first word that is neither an option nor its value.\n"
      "  local i word command=\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    word=${COMP_WORDS[i]}\n"
      "    case $word in\n"
      "      " + valuePattern + ") ((i++));;\n"
      "      -*) ;;\n"
      "      *) command=$word; break;;\n"
      "    esac\n"
      "  done\n"
      "  if [[ -z $command ]]; then\n"
      "    COMPREPLY=($(compgen -W 'convert plan merge watch' -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  compopt -o filenames 2>/dev/null\n"
      "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "}\n"
      "complete -F _pixdoc_cli pixdoc-cli\n";
  return script;
}

}  // namespace pixdoc::cli
