// The status file through which the helper answers the OCR runner:
// folder of the temporary image + the helper's own base name +
// "_ocrflag.txt". It is written last, whole (a new file renamed onto the
// name), so a status "ok" means the text and the document are there.
//
// Content: "ok" on success; otherwise a two-character status code directly
// followed by the reason (UTF-8). The runner shows the reason, that is the
// text without its first two characters. The codes, each also the helper's
// exit status (a success exits with 0):
//
//   e1  the command line is wrong (count, mode, language, flags, a path that
//       is empty or names the image itself); no other file is
//       touched, not even the temporary image                     exit 1
//   e2  the image cannot be read (missing, unknown type, damaged), or the
//       sample page cannot be written                             exit 2
//   e3  the OCR engine has no model for the language              exit 3
//   e4  recognition failed (the engine refused the page, or the
//       prepared page could not be written)                       exit 4
//   e5  the text or the layout document could not be written      exit 5
//   e9  an unexpected failure (such as memory exhausted)          exit 9
//
// Exit status 10: not even the status file could be written (the reason
// goes to standard error).
#pragma once

#include <string>

#include "src/util/error.h"

namespace pixdoc::qhocr {

enum class HelperStatus {
  Ok,
  BadArguments,       // e1
  ImageUnreadable,    // e2
  LanguageMissing,    // e3
  RecognitionFailed,  // e4
  ResultNotWritten,   // e5
  Unexpected,         // e9
};

inline constexpr int kStatusNotWrittenExit = 10;

// The status of a recognition that raised `error`: e2 when the image could
// not be read, e3 when the engine has no model, e4 for every other failure.
[[nodiscard]] HelperStatus StatusOfRecognitionError(const Error& error);

// "ok", "e1" ... "e9".
[[nodiscard]] std::string StatusCode(HelperStatus status);
// 0 for Ok, else the digit of the code.
[[nodiscard]] int ExitStatusOf(HelperStatus status);

// folder (ending with "/", or empty) + FileNameOf(programPath) without its
// extension ("qhocr" when that is empty) + "_ocrflag.txt".
[[nodiscard]] std::string StatusFilePath(const std::string& folder,
                                         const std::string& programPath);

// Writes the code and, unless Ok, the reason, as a whole file (0644).
// Raises pixdoc::Error with the system's reason alone when it could not be
// written.
void WriteStatusFile(const std::string& path, HelperStatus status, const std::string& reason);

}  // namespace pixdoc::qhocr
