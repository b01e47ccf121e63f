// What every kind of run sets up before its first image: the executor its
// images are converted by and the helper programs their jobs name.
#pragma once

#include <memory>
#include <string>

#include "src/run/image_executor.h"
#include "src/run/image_job.h"
#include "src/run/workers/worker_pool.h"
#include "src/settings/conversion_settings.h"

namespace pixdoc {

inline constexpr const char* kOcrEnvironmentFailed = "OCR环境检查失败!";

struct ExecutorRequest {
  // Images converted at once: 1 in this process, more in worker processes.
  int jobs = 1;
  // Images of the run; no more workers than images are started.
  int imageCount = 0;
  // Empty: ConvertImageToPdf; a converter given converts in this process,
  // the only one that has it.
  ImageConverter converter;
  // The workers' program (empty: this executable).
  WorkerCommand worker;
  // The run writes PDF/A: its output intent profile is written once here
  // too, before any worker could write it at the same time as another.
  bool pdfa = false;
};

[[nodiscard]] std::unique_ptr<ImageExecutor> MakeRunExecutor(const ExecutorRequest& request);

// The helper programs a run's jobs name, as the caller gave them; empty:
// the deployed ones.
struct RunHelpers {
  std::string encoderPath;
  std::string ocrHelperPath;

  // The OCR helper given, else the deployed one (written on first use;
  // later calls only return its path).
  [[nodiscard]] std::string OcrHelper() const;
  // Whether what the settings ask of the recognizer works: recognition with
  // that helper for a two-layer run, and the orientation model when pages
  // are turned (true when neither is asked for). A helper that cannot be
  // deployed raises.
  [[nodiscard]] bool OcrEnvironmentReady(const ConversionSettings& settings) const;
  // Starts the calling thread's kept OCR helper ahead of a two-layer run
  // whose pages this thread converts, so that the helper loads the run's
  // model while the run checks its environment and prepares its first page
  // (nothing for another run, or when the model or the helper is missing:
  // the check reports those). A helper that cannot be deployed raises.
  void PrestartOcrHelper(const ConversionSettings& settings) const;
  // What to tell the user when OcrEnvironmentReady said no:
  // "OCR环境检查失败!" followed by the missing model files and their
  // packages, else by the models that could not be loaded or read and their
  // packages, else by what the helper reported.
  [[nodiscard]] static std::string OcrEnvironmentFailure(const ConversionSettings& settings);
  // Whether recognition with the OCR helper works: a check passed by an
  // earlier process with the same helper and models stands (see
  // ocr_check_memory.h), else the check runs and a pass is remembered. The
  // check reads the helper's sample page, then reads it with the model of
  // the settings' language, and loads and reads that language's vertical
  // model: every model a page may need.
  [[nodiscard]] bool OcrHelperReady(const ConversionSettings& settings = {}) const;
  // The job of one image with these helpers.
  [[nodiscard]] ImageJob Job(int index, const std::string& sourcePath,
                             const std::string& outputPath,
                             const ConversionSettings& settings) const;
};

}  // namespace pixdoc
