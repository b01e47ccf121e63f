// The engine every kind of run converts its images with: it hands the
// images to an executor in list order while the executor has room, keeps
// images that write one PDF apart (the later starts when the earlier has
// ended, so the later wins as in a run of one image at a time), takes over
// earlier results instead of converting, collects the ends, hands the
// records back in list order, and stops starting images once the run is to
// end. What an image's record means to the run (a journal line, log lines,
// a line on the terminal) is its user's business.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "src/run/image_executor.h"
#include "src/run/image_job.h"
#include "src/run/image_record.h"

namespace pixdoc {

// How long the engine waits for an end before it lets its user pump messages
// and looks for an interruption again.
inline constexpr int kWaitSliceMs = 100;

// What the engine asks of the run it serves.
class RunEngineUser {
 public:
  virtual ~RunEngineUser() = default;

  // Whether the application asked the run to end (by default
  // os::IsTerminating). The executor is then interrupted once, and no image
  // is started from then on.
  [[nodiscard]] virtual bool Terminating();
  // The earlier result of image `index` that is taken over instead of
  // converting it; asked once per image, just before it would start.
  [[nodiscard]] virtual std::optional<ImageRecord> EarlierResult(int index) = 0;
  // The PDF image `index` writes.
  [[nodiscard]] virtual std::string OutputPath(int index) = 0;
  // The job of image `index`, made when it starts (the settings of a run
  // are read for each image). inProcess: the executor converts in this
  // process, one image at a time.
  [[nodiscard]] virtual ImageJob NewJob(int index, const std::string& outputPath,
                                        bool inProcess) = 0;
  // Whether the PDF path of image `index` names an image of the run: the
  // image then fails with kOutputIsSource and is not converted, so no image
  // is replaced.
  [[nodiscard]] virtual bool OutputIsSource(int index, const std::string& outputPath) = 0;
  // Image record.index has ended, in the order images end: converted,
  // failed, or taken over (earlier). `finished` images have ended so far.
  virtual void Finished(const ImageRecord& record, bool earlier, int finished, bool inProcess) = 0;
  // The ended images' records in list order; at the end of an interrupted
  // run also those that ended after an image that never did.
  virtual void InListOrder(const ImageRecord&) {}
  // Called between two waits for an end.
  virtual void Idle() {}
  // The folder (ending with "/") where the pages of image `index` may be
  // made apart, each page a job of its own for whichever worker has room
  // (the pages that take the most bytes first: PageBytes), before the
  // image's own job puts them into its PDF in page order; empty (the default):
  // the image is converted by one job. Only runs with worker processes
  // split images, and only images of more than one page.
  [[nodiscard]] virtual std::string PagesFolder(int) { return {}; }
  // A run whose list of images grows while it converts (a watched folder):
  // the last image as the list stands now, asked before each round of
  // starts. Such a run ends only when it is asked to (Terminating). Nothing
  // (the default): the list is the one the run was given.
  [[nodiscard]] virtual std::optional<int> GrownLast() { return std::nullopt; }
  // A growing run has nothing in hand and nothing to start: wait for images
  // to arrive or for the end of the run.
  virtual void AwaitImages() {}
};

struct EngineOutcome {
  int finished = 0;  // images that ended, earlier results included
  // The run stopped early: an image was still to be started when it was
  // asked to end, or an image in hand was dropped (its failure is most
  // likely the interruption itself; the image is simply not done). A run
  // asked to end when every image had started, and none of them dropped,
  // went to its end.
  bool interrupted = false;
};

// The folder of the pages made apart of image `index` in a run into
// `outputFolder` (ending with "/"): ".pixdoc-pages/<index>/" there. Empty
// when an entry of that name is there that is no folder of its own (a
// link, a file): the run then converts its images whole.
inline constexpr const char* kPagesFolderName = ".pixdoc-pages";
[[nodiscard]] std::string PagesFolderOf(const std::string& outputFolder, int index);

// Removes the pages folder of a run into `outputFolder` that has ended
// (an interrupted run keeps it for the run that resumes it). Errors are
// ignored.
void RemovePagesFolder(const std::string& outputFolder);

// How many jobs the images `sources` give at most at once, as far as it
// matters for `jobs` workers: the number of images, or, when there are
// fewer images than workers, their pages (read from the files' headers).
[[nodiscard]] int WorkAtOnce(const std::vector<std::string>& sources, int jobs);

// Converts images first to last (1-based, inclusive; none when last < first),
// and, for a growing run, every image that is added after them.
EngineOutcome ConvertImages(ImageExecutor& executor, int first, int last, RunEngineUser& user);

}  // namespace pixdoc
