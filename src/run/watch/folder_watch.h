// A watched folder: a run that does not end when its images are done. Every
// image that arrives below the input folder (the mask list applies, in new
// sub-folders too) is converted into the mirrored output folder once it is
// complete (hot_folder.h), by the run engine and executors of any run, with
// a run's records, logs and verdicts; the watch goes on until the
// application is asked to end.
//
// Exactly once: the watch keeps a journal in the output folder
// (".pixdoc-watch-journal", in the form of run_journal.h) with the record of
// every image it ended, converted or failed, and the source's size and time
// as they were when the file was complete. Started again (after a stop, a
// killed process, a power cut) with the same input, output, masks and
// settings, it converts what arrived or changed meanwhile and nothing it has
// a record of: a file replaced by a new version (another size or time) is
// converted again, a file that failed is tried again only once it changes.
// A journal of another watch is refused as a resume of another run is.
//
// With PdfPerFolder the units are folders, as in a run: a folder whose
// images changed is made into its PDF (all its images, with their
// bookmarks) once no image of it has been complete for the settle time and
// none is still arriving; images added later make it again. Its record is
// kept with the folder's stamp (StampOf), so a restart makes again only a
// folder that changed meanwhile.
//
// The logs are the watch's whole history: the header, then every record of
// the journal in the order of its numbers, each image's lines appended to the
// log files as it ends (watch_log_files.h); "处理中断!已处理" + n + "个图像"
// when the watch ends.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "src/run/run_driver.h"

namespace pixdoc {

inline constexpr const char* kWatchJournalName = ".pixdoc-watch-journal";
inline constexpr int kDefaultSettleSeconds = 5;

struct WatchOptions {
  // How long a file closed after writing must stay unchanged.
  std::chrono::seconds settle{kDefaultSettleSeconds};
  // A window front end: the longest wait between two calls of
  // os::PumpMessages (negative: the watch waits without waking).
  int pumpEveryMs = -1;
  // A window front end: whether the operator asked the watch to end (asked
  // after every pump); the watch then ends as on os::IsTerminating.
  std::function<bool()> stopRequested;
};

// inputFolder and outputFolder end with "/". The checks before any image
// (PDF/A route, OCR environment, output folder lock, the journal) are a
// run's (RunConversion), and leave the same way.
RunResult WatchFolder(RunFrontEnd& frontEnd, const std::string& inputFolder,
                      const std::string& outputFolder, const RunOptions& options,
                      const WatchOptions& watch);

}  // namespace pixdoc
