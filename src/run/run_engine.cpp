#include "src/run/run_engine.h"

#include <map>
#include <set>
#include <utility>

#include "platform/os/message_pump.h"
#include "src/image/convert_image.h"

namespace pixdoc {

bool RunEngineUser::Terminating() { return os::IsTerminating(); }

namespace {

class Engine {
 public:
  Engine(ImageExecutor& executor, int first, int last, RunEngineUser& user)
      : executor_(executor), user_(user), last_(last), nextToStart_(first), nextToLog_(first) {}

  EngineOutcome Run() {
    while (nextToLog_ <= last_) {
      // Conversions in other processes hear of the end from here.
      if (!interruptSent_ && user_.Terminating()) {
        executor_.Interrupt();
        interruptSent_ = true;
      }
      StartWhatFits();
      HandOverInOrder();
      if (executor_.Running() == 0) {
        if (outcome_.interrupted || nextToStart_ > last_) break;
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
  // Starts the next images while the executor has room.
  void StartWhatFits() {
    while (nextToStart_ <= last_ && !StopRequested()) {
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
      executor_.Start(std::move(job));
    }
  }

  // From the first yes on the run counts as interrupted.
  bool StopRequested() {
    if (user_.Terminating()) outcome_.interrupted = true;
    return outcome_.interrupted;
  }

  // Takes the ends of the conversions that ended within one wait slice.
  void CollectEnds() {
    for (JobEnd& end : executor_.Wait(kWaitSliceMs)) {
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
  const int last_;
  int nextToStart_;
  int nextToLog_;
  int askedFor_ = 0;  // the last image asked for its earlier result
  bool interruptSent_ = false;
  std::map<int, ImageRecord> waiting_;     // ended, not yet handed over in list order
  std::multiset<std::string> pdfsInHand_;  // PDFs being written now
  EngineOutcome outcome_;
};

}  // namespace

EngineOutcome ConvertImages(ImageExecutor& executor, int first, int last, RunEngineUser& user) {
  return Engine(executor, first, last, user).Run();
}

}  // namespace pixdoc
