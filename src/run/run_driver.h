// One conversion run: a single image or every matching image under a folder
// tree becomes one PDF per image, with the qualified and unqualified logs,
// the two log files and the closing message. The driver knows its front end
// (the window or the command line) only through RunFrontEnd.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "src/image/convert_image.h"
#include "src/run/earlier_results.h"
#include "src/run/image_job.h"
#include "src/run/run_results.h"
#include "src/run/workers/worker_pool.h"
#include "src/settings/conversion_settings.h"

namespace pixdoc {

// Tab indexes the driver selects: 1 "合格日志", 2 "不合格日志".
inline constexpr int kQualifiedTab = 1;
inline constexpr int kUnqualifiedTab = 2;

// Everything the driver asks of its front end. All calls come from the thread
// that called RunConversion; between steps the driver calls
// os::PumpMessages() so a window stays responsive.
class RunFrontEnd {
 public:
  virtual ~RunFrontEnd() = default;

  virtual void ClearLog(RunLog log) = 0;
  // `line` is one log line in the form of EscapeLogText (util/log_text.h):
  // no line break, no control character, valid UTF-8. Show and keep it as
  // it is; escaping it again would double its backslashes.
  virtual void AppendLog(RunLog log, const std::string& line) = 0;
  // The log's lines in order; what the driver saves as the log file.
  virtual std::vector<std::string> LogLines(RunLog log) const = 0;

  // The status panel, and the idle text it returns to at the end of a run.
  virtual void SetStatusText(const std::string& text) = 0;
  virtual std::string IdleStatusText() const = 0;

  virtual void SetProgressMax(int maximum) = 0;
  virtual void SetProgressPosition(int position) = 0;

  // kQualifiedTab or kUnqualifiedTab.
  virtual void SelectTab(int index) = 0;

  // Modal message with caption "提示". The default hands the text to
  // ShowMessageBox (util/message_box.h), i.e. to the installed message sink.
  virtual void ShowMessage(const std::string& text);

  // Asked before every image, so a setting changed during a run applies from
  // the next image on.
  virtual ConversionSettings ReadSettings() = 0;

  // The mask list of a folder run as the user typed it ("*.jpg,*.tif");
  // the driver trims blanks at both ends.
  virtual std::string MaskListText() const = 0;

  // Called just before image `index` (1-based) of `count` is converted;
  // lets a front end show more than the status text (the command line's
  // progress line). The default does nothing.
  virtual void ImageStarting(int index, int count, const std::string& path);
  // Called when an image's result has come in: `done` images of `count` are
  // finished (with several conversions at once, images finish out of
  // order). The default does nothing.
  virtual void ImagesFinished(int done, int count);
};

struct RunOptions {
  // Where the two log files go, ending with "/"; empty: the program folder.
  std::string logFolder;
  // Passed unchanged to every conversion. encoderPath empty: the deployed
  // encoder (Jbig2ExePath) as it is when the run starts; ocrHelperPath
  // empty: the deployed OCR helper (DeployQhOcr), for images with a text
  // layer.
  std::string encoderPath;
  std::string ocrHelperPath;
  // Empty: ConvertImageToPdf.
  ImageConverter converter;
  // The run the output folder's lock is held for (run_lock.h); the shards
  // of one planned run share it. Empty: CurrentRunId().
  std::string runId;
  // Images converted at once. 1, or a converter given above: one after
  // another in this process. More: in that many worker processes
  // (conversion_worker.h); the logs, counts and PDFs are the same.
  int jobs = 1;
  // The workers' program (empty: this executable, which must then handle
  // kWorkerFlag in main()).
  WorkerCommand worker;
  JournalMode journal = JournalMode::Replace;
};

// What a run came to; the front ends need nothing of it, the command line
// turns it into its exit code.
struct RunResult {
  // Images found and how they came out; all are done unless interrupted.
  ImageCounts counts;
  bool interrupted = false;       // the run stopped early (os::IsTerminating)
  // A two-layer run whose OCR check failed: "OCR环境检查失败!" was shown
  // and nothing else happened.
  bool ocrEnvironmentFailed = false;
  std::string summarySuffix;       // "" or "其中有2个错误,其中有1个不合格" ...
  // Where the logs were saved; a log that could not be saved has no path and
  // its failure is shown after the summary.
  SavedLogs logs;
  // Images whose record a resumed run took from the journal.
  int resumedCount = 0;
  // Sources whose record was not taken: converted again.
  RedoneImages redone;
  // The journal kept for a later resume (an interrupted run); else empty.
  std::string journalPath;
};

// A run whose settings ask for a text layer or turned pages starts only when
// recognition works: the check of RunHelpers::OcrEnvironmentReady with the
// helper of `options` (at -j 1 this thread's kept helper is started first,
// so it loads its model meanwhile). False after "OCR环境检查失败!" ... was
// shown; a helper that cannot be deployed raises.
[[nodiscard]] bool OcrEnvironmentReadyFor(RunFrontEnd& frontEnd, const RunOptions& options);

// A run that asks for PDF/A-1b with colour pages as JPEG 2000 is refused
// first of all: it raises pixdoc::Error kPdfA1NoJpeg2000 (pdfa_route_check.h).
// A run whose settings ask for a text layer (TwoLayer, read from the front
// end first of all) checks the OCR environment before anything else, with
// the helper of RunOptions; when the check fails it shows
// "OCR环境检查失败!" and returns (ocrEnvironmentFailed) without touching the
// logs, the output folder or the log files. A check that raises (the
// helper cannot be deployed) leaves as pixdoc::Error just as early.
//
// single: inputPath is one image file; otherwise a folder ending with "/"
// whose whole tree is searched. outputFolder ends with "/". Per-image
// failures are logged and the run goes on; an error outside the per-image
// step (the folder search) still runs the closing steps as far as they get
// and then leaves as pixdoc::Error. A log that cannot be saved does not end
// the closing steps: the other log is still saved, the summary is shown,
// then the failure (logSaveFailures).
//
// Before anything else the output folder is made when missing and its run
// lock taken (run_lock.h): a folder that cannot be written, or that another
// run is converting into, ends the call with kOutputFolderNotWritable or
// kOutputFolderBusy before the logs are touched. Images that share one PDF
// are warned of in the qualified log after the image count
// (kSharedPdfWarning); an image whose PDF path names an image of the run
// fails with kOutputIsSource.
//
// A folder of the tree that cannot be read is an error of the run: its line
// "目录读取失败!" + folder + " " + the system's reason goes to the unqualified
// log and it counts in the summary's errors; the rest of the tree is
// converted.
//
// Several conversions at once (options.jobs) hand each image to a worker
// process with the settings read when it starts; results are appended to
// the logs strictly in image order, and images that share one PDF are
// converted one after the other in list order. A worker that dies fails
// its image (kWorkerDied) and the run goes on.
//
// Journal: every finished image's record is appended to the output
// folder's journal (run_journal.h) once its PDF has its final name; a run
// that ends removes it, an interrupted one keeps it for options.journal
// Resume. The journal is checked before the logs are touched: a refused
// run leaves them alone.
//
// Interruption: when os::IsTerminating() is set (the command line sets it on
// SIGINT and SIGTERM) the search stops, no further image is started, and the
// run closes as usual with the summary "处理中断!已处理" + n + "个图像" and
// the suffix after a ","; images finished while others were still running
// are logged too, in image order. An image in hand is finished when its
// conversion ends by itself; a wait for a helper program gives up at once,
// the image then fails and is dropped: its document is discarded (no PDF under its
// name), it has no log lines and it is not counted as done.
RunResult RunConversion(RunFrontEnd& frontEnd, bool single, const std::string& inputPath,
                        const std::string& outputFolder, const RunOptions& options = {});

}  // namespace pixdoc
