// The one error type of pixdoc, and the rule for failure in each layer.
//
// The core (src/) raises pixdoc::Error. Its text is the whole user-facing
// message (UTF-8): a fixed Chinese phrase directly followed by the value
// concerned, e.g. "图像加载失败!" + path, with the system's own reason
// (strerror text, exit status) where one exists. Callers show or log it
// unchanged; the run driver turns it into one log line (util/log_text.h).
// Where a caller must decide on what went wrong, the error carries a kind
// (ErrorKind, the one list of kinds); nobody decides by reading the text.
//
// Every exception type that leaves a layer:
//   - the core (src/): pixdoc::Error, and JournalRefusal (run/run_journal.h),
//     an Error of kind JournalLeft or JournalChanged that also names the
//     journal it is about; std::bad_alloc when memory runs out. A front end
//     (cli/, src/app) catches std::exception at each command and shows its
//     text. The OCR runner (ocr/helper/ocr_runner.h) is the one place where an
//     outside program's answer meets the core: what the helper said of a
//     page is its result (OcrResult, the helper's status code a field of
//     its own), and only the runner's own file failures raise.
//   - platform/imaging: none. Its codecs raise detail::CodecFailure, which
//     the parameter reader and the image view catch; their interface is
//     bool + a reason text (AbortReason: the codec's own words), which the
//     core's messages carry after the path.
//   - platform/ocrengine: ocrengine::EngineError, whose kind says whether the
//     engine is missing, the page unreadable or refused; the recognizer
//     translates it once (ocr/page/recognizer.cpp). OcrDocument::Image raises
//     std::out_of_range for an index that is not there, a caller's fault.
//   - platform/os: none. bool + errno text (ChildProcess::Start, making
//     private folders), a result struct that says what happened to a child
//     process, an empty optional where a value cannot be read and the caller
//     has a fallback (ProcessStartTime).
//   - the PDF library (helpers/pdflib): none across its C interface: -1,
//     with PDF_get_errmsg for the text and PDF_get_errnum for what kind of
//     failure it was (PDF_ERRNUM_WRITE when the file could not be written),
//     on which the binding decides (pdf/pdflib_binding.h); inside it raises
//     pdflib::Failure, carrying that number, which every entry point catches.
//   - the JBIG2 encoder (helpers/jbig2): none leaves the program; inside,
//     jbig2::InputError for an image it cannot read and std::logic_error for
//     its own fault, which main turns into a message and an exit status.
//   - the OCR helper (helpers/qhocr): none leaves the program; it sorts the
//     core's errors by kind into its status codes (status_file.h).
//
// A function either reports failure by its result or raises; it does not do
// one or the other depending on a flag. The exceptions are the disk helpers
// whose callers may tolerate a failure (DeleteFileRetry, DeleteFolderTree,
// EnsureFolder): they take an OnFailure value, so the call says which it
// wants. Results that must not be ignored are [[nodiscard]].
#pragma once

#include <stdexcept>
#include <string>

namespace pixdoc {

// What went wrong, where a caller decides on it. Most errors are Other:
// their message is all anyone needs.
enum class ErrorKind {
  Other,
  // The image file cannot be read: missing, of unknown type, without a
  // page, or damaged (ocr/page/page_preparation.h).
  ImageUnreadable,
  // The OCR engine has no model for the language (ocr/page/recognizer.h,
  // ocr/page/page_orientation.h).
  OcrNotInstalled,
  // A journal is in the output folder and the run was not asked to resume
  // it (JournalRefusal, run/run_journal.h).
  JournalLeft,
  // The run asked to resume differs from the journal's (JournalRefusal).
  JournalChanged,
};

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, ErrorKind kind = ErrorKind::Other)
      : std::runtime_error(message), kind_(kind) {}
  [[nodiscard]] std::string Message() const { return what(); }
  [[nodiscard]] ErrorKind Kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

// For the disk helpers that may either return false or raise.
enum class OnFailure {
  ReturnFalse,  // leave the file system as the failed attempt left it, return false
  Raise,        // raise pixdoc::Error with the helper's message
};

}  // namespace pixdoc
