/*
 * Turns the helper's outcome into what the runner sees. A recognition error's kind picks a status,
 * the status picks a two-character code, and the code's digit becomes the exit status. The status
 * file under the temporary image's folder carries the code and the reason.
 */
#include "helpers/qhocr/status_file.h"

#include "src/util/paths.h"
#include "src/util/whole_file_write.h"

namespace pixdoc::qhocr {

// Only unreadable images and missing models get their own status; every other kind breaks out to
// the return below and gives e4.
HelperStatus StatusOfRecognitionError(const Error& error) {
  switch (error.Kind()) {
    case ErrorKind::ImageUnreadable: return HelperStatus::ImageUnreadable;
    case ErrorKind::OcrNotInstalled: return HelperStatus::LanguageMissing;
    case ErrorKind::Other:
    case ErrorKind::JournalLeft:
    case ErrorKind::JournalChanged: break;
  }
  return HelperStatus::RecognitionFailed;
}

std::string StatusCode(HelperStatus status) {
  switch (status) {
    case HelperStatus::Ok: return "ok";
    case HelperStatus::BadArguments: return "e1";
    case HelperStatus::ImageUnreadable: return "e2";
    case HelperStatus::LanguageMissing: return "e3";
    case HelperStatus::RecognitionFailed: return "e4";
    case HelperStatus::ResultNotWritten: return "e5";
    case HelperStatus::Unexpected: return "e9";
  }
  return "e9";
}

int ExitStatusOf(HelperStatus status) {
  // Reads the code's digit, so "e5"[1] - '0' gives 5 and "e9" gives 9, matching the codes' exit
  // statuses.
  return status == HelperStatus::Ok ? 0 : StatusCode(status)[1] - '0';
}

std::string StatusFilePath(const std::string& folder, const std::string& programPath) {
  std::string base = FileNameOf(programPath, false);
  if (base.empty()) base = "qhocr";
  return folder + base + "_ocrflag.txt";
}

void WriteStatusFile(const std::string& path, HelperStatus status, const std::string& reason) {
  // A success drops any reason; a failure writes the code and reason with no separator, as in "e2"
  // followed directly by the message.
  const std::string content = status == HelperStatus::Ok ? "ok" : StatusCode(status) + reason;
  WriteWholeFile(path, content, 0644, {});
}

}  // namespace pixdoc::qhocr
