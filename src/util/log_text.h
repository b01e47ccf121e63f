// One log line from any text: the form in which the run logs, their files
// and the terminal show texts that may hold names from the disk.
//
// A file name may hold line breaks, escape sequences and bytes that are not
// UTF-8. Written as they are, a name with CR LF could add a forged line
// (say "处理结果:合格") to a log, an ESC sequence would act on the terminal,
// and stray bytes would make the log file invalid UTF-8. EscapeLogText turns
// every such byte into visible text, so its result is always one line of
// valid UTF-8 without control characters:
//   "\"  -> "\\"
//   CR   -> "\r",  LF -> "\n",  TAB -> "\t"
//   any other byte 00-1F, DEL (7F) -> "\xHH" (two upper-case hex digits)
//   a C1 control U+0080-U+009F (C2 80 .. C2 9F) -> "\xC2\xHH"
//   each byte that is not part of a well-formed UTF-8 sequence -> "\xHH"
// Everything else, Chinese text included, stays as it is, so a line without
// "\" and these bytes is unchanged. The form is reversible:
// UnescapeLogText(EscapeLogText(t)) == t for every byte string t.
#pragma once

#include <string>
#include <string_view>

namespace pixdoc {

[[nodiscard]] std::string EscapeLogText(std::string_view text);

// Whether the text is well-formed UTF-8 throughout (what EscapeLogText
// keeps as it is, control characters aside).
[[nodiscard]] bool IsUtf8(std::string_view text);

// Undoes EscapeLogText. A "\" that starts none of its sequences is kept as
// it stands.
[[nodiscard]] std::string UnescapeLogText(std::string_view line);

}  // namespace pixdoc
