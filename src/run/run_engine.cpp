#include "src/run/run_engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/os/message_pump.h"
#include "src/image/convert_image.h"
#include "src/image/page_recording.h"
#include "src/run/cluster/image_cost.h"
#include "src/run/settings_record.h"
#include "src/util/disk.h"

namespace pixdoc {

bool RunEngineUser::Terminating() { return os::IsTerminating(); }

namespace {

class Engine {
 public:
  Engine(ImageExecutor& executor, int first, int last, RunEngineUser& user)
      : executor_(executor),
        user_(user),
        growing_(user.GrownLast().has_value()),
        last_(last),
        nextToStart_(first),
        nextToLog_(first) {}

  EngineOutcome Run() {
    while (growing_ || nextToLog_ <= last_) {
      // Conversions in other processes hear of the end from here.
      if (!interruptSent_ && user_.Terminating()) {
        executor_.Interrupt();
        interruptSent_ = true;
      }
      if (growing_) last_ = std::max(last_, user_.GrownLast().value_or(last_));
      StartWhatFits();
      HandOverInOrder();
      if (executor_.Running() == 0) {
        if (outcome_.interrupted) break;
        if (nextToStart_ > last_) {
          // A growing run ends when asked to with nothing in hand; until
          // then it waits for its next image.
          if (!growing_ || user_.Terminating()) break;
          user_.AwaitImages();
        }
        continue;
      }
      CollectEnds();
      user_.Idle();
    }
    // Images that ended after one that was dropped are done all the same:
    // their PDFs exist.
    for (auto& [index, record] : waiting_) user_.InListOrder(record);
    return outcome_;
  }

 private:
  // Starts what there is to start while the executor has room: pages made
  // apart first, then images whose pages are all made, then the next image.
  void StartWhatFits() {
    while (true) {
      const bool pending = !pageJobs_.empty() || !deferred_.empty() || nextToStart_ <= last_;
      if (!pending || StopRequested()) return;
      if (!pageJobs_.empty()) {
        if (!executor_.HasRoom()) return;
        ImageJob job = std::move(pageJobs_.front());
        pageJobs_.pop_front();
        executor_.Start(std::move(job));
        continue;
      }
      if (StartReadyImage()) continue;
      if (nextToStart_ > last_) return;
      const int index = nextToStart_;
      // Asked once: an image that waits for room is not asked again.
      if (askedFor_ < index) {
        askedFor_ = index;
        if (std::optional<ImageRecord> earlier = user_.EarlierResult(index)) {
          Finish(std::move(*earlier), true);
          ++nextToStart_;
          continue;
        }
      }
      const std::string outputPath = user_.OutputPath(index);
      if (!executor_.HasRoom() || pdfsInHand_.count(outputPath) != 0) return;
      ImageJob job = user_.NewJob(index, outputPath, executor_.InProcess());
      ++nextToStart_;
      if (user_.OutputIsSource(index, outputPath)) {
        Finish(FailedImageRecord(job, kOutputIsSource + outputPath), false);
        continue;
      }
      pdfsInHand_.insert(outputPath);
      if (SplitIntoPages(job)) continue;
      executor_.Start(std::move(job));
    }
  }

  // Starts the first image whose pages have all been made, if the executor
  // has room for it. False when there is none or no room.
  bool StartReadyImage() {
    for (auto it = deferred_.begin(); it != deferred_.end(); ++it) {
      if (pagesLeft_[it->first] != 0) continue;
      if (!executor_.HasRoom()) return false;
      ImageJob job = std::move(it->second);
      pagesLeft_.erase(it->first);
      deferred_.erase(it);
      executor_.Start(std::move(job));
      return true;
    }
    return false;
  }

  // An image of several pages (or a volume of several images, or pages) in
  // a run with workers: a job for each page not yet made, queued, and the
  // image's own job held back until they have ended. False when the image
  // goes as one job.
  bool SplitIntoPages(ImageJob& job) {
    if (executor_.InProcess()) return false;
    std::string folder = user_.PagesFolder(job.index);
    if (folder.empty()) return false;
    const bool volume = !job.volumeSources.empty();
    const std::vector<std::string> sources =
        volume ? job.volumeSources : std::vector<std::string>{job.sourcePath};
    std::vector<int> pageCounts;
    int total = 0;
    for (const std::string& source : sources) {
      pageCounts.push_back(ImagePageCount(source));
      total += pageCounts.back();
    }
    if (total < 2) return false;
    job.pages = {.folder = std::move(folder), .key = PreparedPagesKey(job, job.sourcePath)};
    std::vector<std::pair<std::uint64_t, ImageJob>> pages;  // each with its bytes
    for (std::size_t k = 0; k < sources.size(); ++k) {
      ImageJob pageJob = job;
      pageJob.volumeSources.clear();
      pageJob.sourcePath = sources[k];
      if (volume) {
        pageJob.pages = {.folder = job.pages.folder + std::to_string(k) + "/",
                         .key = PreparedPagesKey(job, sources[k])};
      }
      const std::vector<std::uint64_t> bytes = PageBytes(sources[k], pageCounts[k]);
      for (int page = 0; page < pageCounts[k]; ++page) {
        // A page made by an interrupted run that proves itself (its files'
        // SHA-256s, the page it holds) is not made again.
        if (ReadPreparedPage(pageJob.pages, page)) continue;
        pageJob.page = page;
        pages.emplace_back(bytes[static_cast<std::size_t>(page)], pageJob);
      }
    }
    // The largest pages first, pages of one size in their order: the PDF
    // takes them in page order whichever ends first.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [bytes, pageJob] : pages) pageJobs_.push_back(std::move(pageJob));
    pagesLeft_[job.index] = static_cast<int>(pages.size());
    deferred_.emplace(job.index, std::move(job));
    return true;
  }

  // From the first yes on the run counts as interrupted.
  bool StopRequested() {
    if (user_.Terminating()) outcome_.interrupted = true;
    return outcome_.interrupted;
  }

  // Takes the ends of the conversions that ended within one wait slice.
  void CollectEnds() {
    for (JobEnd& end : executor_.Wait(kWaitSliceMs)) {
      // A page's end only counts down its image's pages; a page that could
      // not be made is made by the image's own job, which fails as it would.
      if (end.job.page >= 0) {
        --pagesLeft_[end.job.index];
        if (!end.record) outcome_.interrupted = true;
        continue;
      }
      pdfsInHand_.erase(pdfsInHand_.find(end.job.outputPath));
      if (end.record) {
        Finish(std::move(*end.record), false);
      } else {
        outcome_.interrupted = true;
      }
    }
  }

  void Finish(ImageRecord record, bool earlier) {
    ++outcome_.finished;
    const int index = record.index;
    const auto it = waiting_.insert_or_assign(index, std::move(record)).first;
    user_.Finished(it->second, earlier, outcome_.finished, executor_.InProcess());
  }

  void HandOverInOrder() {
    for (auto it = waiting_.find(nextToLog_); it != waiting_.end(); it = waiting_.find(nextToLog_)) {
      user_.InListOrder(it->second);
      waiting_.erase(it);
      ++nextToLog_;
    }
  }

  ImageExecutor& executor_;
  RunEngineUser& user_;
  const bool growing_;
  int last_;
  int nextToStart_;
  int nextToLog_;
  int askedFor_ = 0;  // the last image asked for its earlier result
  bool interruptSent_ = false;
  std::map<int, ImageRecord> waiting_;     // ended, not yet handed over in list order
  std::multiset<std::string> pdfsInHand_;  // PDFs being written now
  std::deque<ImageJob> pageJobs_;          // pages to make, the largest first
  std::map<int, ImageJob> deferred_;       // images waiting for their pages
  std::map<int, int> pagesLeft_;           // of those, the pages still being made
  EngineOutcome outcome_;
};

}  // namespace

namespace {

// Whether the pages root of the output folder is missing or a folder (not
// a link to one).
bool PagesRootUsable(const std::string& root, bool& exists) {
  struct stat info {};
  exists = ::lstat(root.c_str(), &info) == 0;
  return !exists || S_ISDIR(info.st_mode);
}

}  // namespace

std::string PagesFolderOf(const std::string& outputFolder, int index) {
  const std::string root = outputFolder + kPagesFolderName;
  bool exists = false;
  if (!PagesRootUsable(root, exists)) return {};
  return root + "/" + std::to_string(index) + "/";
}

void RemovePagesFolder(const std::string& outputFolder) {
  const std::string root = outputFolder + kPagesFolderName;
  bool exists = false;
  if (PagesRootUsable(root, exists) && exists) DeleteFolderTree(root, OnFailure::ReturnFalse);
}

int WorkAtOnce(const std::vector<std::string>& sources, int jobs) {
  int work = static_cast<int>(sources.size());
  for (std::size_t i = 0; i < sources.size() && work < jobs; ++i) {
    work += ImagePageCount(sources[i]) - 1;
  }
  return work;
}

EngineOutcome ConvertImages(ImageExecutor& executor, int first, int last, RunEngineUser& user) {
  return Engine(executor, first, last, user).Run();
}

}  // namespace pixdoc
