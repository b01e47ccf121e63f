// Where a run's images are converted: one after another in the run's own
// process, or several at once in worker processes (worker_pool.h). The run
// hands out jobs while there is room and collects their ends; the order in
// which jobs end is not the order of the images.
#pragma once

#include <optional>
#include <vector>

#include "src/ocr/helper/kept_helper.h"
#include "src/run/image_job.h"
#include "src/run/image_record.h"

namespace pixdoc {

struct JobEnd {
  ImageJob job;
  // Nothing when the image was dropped because the run is ending.
  std::optional<ImageRecord> record;
};

class ImageExecutor {
 public:
  virtual ~ImageExecutor() = default;

  // Whether Start may be called now.
  [[nodiscard]] virtual bool HasRoom() const = 0;
  virtual void Start(ImageJob job) = 0;
  // Jobs that have ended, waiting at most timeoutMs for the first one (an
  // executor that converts in this process converts its job now, however
  // long that takes). Empty when none ended in time.
  [[nodiscard]] virtual std::vector<JobEnd> Wait(int timeoutMs) = 0;
  // Jobs started whose end Wait has not yet returned.
  [[nodiscard]] virtual int Running() const = 0;
  // The run is ending: running conversions give up their helper waits.
  virtual void Interrupt() = 0;
  // True when Start converts in this process, one image at a time.
  [[nodiscard]] virtual bool InProcess() const = 0;
};

// Converts each job in this process with `converter` when it is waited for.
class InProcessExecutor : public ImageExecutor {
 public:
  explicit InProcessExecutor(ImageConverter converter) : converter_(std::move(converter)) {}
  // The OCR helper kept for the run's pages, and its model, go with the run.
  ~InProcessExecutor() override { ocr::ReleaseKeptHelper(); }
  InProcessExecutor(const InProcessExecutor&) = delete;
  InProcessExecutor& operator=(const InProcessExecutor&) = delete;

  [[nodiscard]] bool HasRoom() const override { return !job_; }
  void Start(ImageJob job) override { job_ = std::move(job); }
  [[nodiscard]] std::vector<JobEnd> Wait(int) override {
    if (!job_) return {};
    JobEnd end{std::move(*job_), std::nullopt};
    job_.reset();
    end.record = ConvertImageJob(end.job, converter_);
    return {std::move(end)};
  }
  [[nodiscard]] int Running() const override { return job_ ? 1 : 0; }
  // The conversion in hand sees os::IsTerminating itself.
  void Interrupt() override {}
  [[nodiscard]] bool InProcess() const override { return true; }

 private:
  ImageConverter converter_;
  std::optional<ImageJob> job_;
};

}  // namespace pixdoc
