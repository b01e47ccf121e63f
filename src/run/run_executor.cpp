#include "run/run_executor.h"

#include <algorithm>
#include <exception>

#include "image/convert_image.h"
#include "image/page_turn.h"
#include "image/pdf_library_path.h"
#include "ocr/ocr_environment_check.h"
#include "store/deploy.h"
#include "util/temp_files.h"

namespace pixdoc {

std::unique_ptr<ImageExecutor> MakeRunExecutor(const ExecutorRequest& request) {
  const int jobs = std::min(request.jobs, request.imageCount);
  if (jobs <= 1 || request.converter) {
    return std::make_unique<InProcessExecutor>(
        request.converter ? request.converter : ImageConverter(ConvertImageToPdf));
  }
  // Written once here, so the workers do not all write it at once at their
  // first image; a failure is each image's to report.
  try {
    (void)PdfLibraryPath();
  } catch (const std::exception&) {
  }
  return std::make_unique<WorkerPool>(request.worker, jobs, TempFolder(true));
}

std::string RunHelpers::OcrHelper() const {
  return ocrHelperPath.empty() ? DeployQhOcr() : ocrHelperPath;
}

bool RunHelpers::OcrEnvironmentReady(const ConversionSettings& settings) const {
  if (settings.TwoLayer && !ocr::CheckOcrEnvironment(OcrHelper(), "", true)) return false;
  return !TurnsPages(settings) || ocr::CheckOrientationEnvironment();
}

ImageJob RunHelpers::Job(int index, const std::string& sourcePath, const std::string& outputPath,
                         const ConversionSettings& settings) const {
  return {.index = index,
          .sourcePath = sourcePath,
          .outputPath = outputPath,
          .settings = settings,
          .encoderPath = encoderPath.empty() ? Jbig2ExePath() : encoderPath,
          .ocrHelperPath = settings.TwoLayer ? OcrHelper() : ocrHelperPath};
}

}  // namespace pixdoc
