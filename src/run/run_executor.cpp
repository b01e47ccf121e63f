#include "src/run/run_executor.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "platform/imaging/codec_threads.h"
#include "platform/ocrengine/orientation_reader.h"
#include "src/image/convert_image.h"
#include "src/image/page_turn.h"
#include "src/image/pdf_library_path.h"
#include "src/ocr/helper/ocr_environment_check.h"
#include "src/ocr/helper/kept_helper.h"
#include "src/ocr/helper/ocr_helper_files.h"
#include "src/run/ocr_check_memory.h"
#include "src/run/ocr_models.h"
#include "src/store/deploy.h"
#include "src/util/disk.h"
#include "src/util/temp_files.h"

namespace pixdoc {

std::unique_ptr<ImageExecutor> MakeRunExecutor(const ExecutorRequest& request) {
  const int jobs = std::min(request.jobs, request.imageCount);
  // The run may use as many cores as it was given jobs (no more than there
  // are); the conversions running at once share them, each giving its JPEG
  // 2000 codec its part. So -j 1 keeps to one core, and -j N keeps N cores
  // busy without more threads than cores.
  const int cores = std::clamp(request.jobs, 1, OnlineProcessorCount());
  if (jobs <= 1 || request.converter) {
    imaging::SetCodecThreads(cores);
    return std::make_unique<InProcessExecutor>(
        request.converter ? request.converter : ImageConverter(ConvertImageToPdf));
  }
  // The workers convert and turn the pages: the orientation model that the
  // run's check loaded in this process would only hold its memory.
  ocrengine::ReleaseOrientationEngine();
  // Written once here, so the workers do not all write it at once at their
  // first image; a failure is each image's to report.
  try {
    (void)PdfLibraryPath();
    if (request.pdfa) (void)DeploySrgbProfile();
  } catch (const std::exception&) {
  }
  return std::make_unique<WorkerPool>(request.worker, jobs, TempFolder(true), JobTimeLimit{},
                                      std::max(1, cores / jobs));
}

std::string RunHelpers::OcrHelper() const {
  return ocrHelperPath.empty() ? DeployQhOcr() : ocrHelperPath;
}

bool RunHelpers::OcrEnvironmentReady(const ConversionSettings& settings) const {
  ocr::ForgetDamagedOcrModels();
  if (!MissingOcrModels(settings).empty()) return false;
  if (settings.TwoLayer && !OcrHelperReady(settings)) return false;
  return !TurnsPages(settings) || ocr::CheckOrientationEnvironment();
}

void RunHelpers::PrestartOcrHelper(const ConversionSettings& settings) const {
  if (!settings.TwoLayer || !MissingOcrModels(settings).empty()) return;
  const std::string helper = ocr::ResolveHelperFile(OcrHelper());
  if (PathKind(helper) != 1) return;
  ocr::PrestartKeptHelper(helper, settings.OcrLanguage);
}

std::string RunHelpers::OcrEnvironmentFailure(const ConversionSettings& settings) {
  // Missing models are named with their packages; else the helper's own
  // failure (how it ended) says why.
  if (!MissingOcrModels(settings).empty()) return OcrCheckFailureText(settings);
  const std::vector<std::string> damaged = ocr::DamagedOcrModels();
  if (!damaged.empty()) return DamagedOcrModelsText(damaged);
  const std::string why = settings.TwoLayer ? ocr::LastOcrCheckFailure() : std::string();
  return std::string(kOcrEnvironmentFailed) + why;
}

bool RunHelpers::OcrHelperReady(const ConversionSettings& settings) const {
  const std::string helper = OcrHelper();
  // A check passed by an earlier run with this helper and these models
  // stands; the folder is the deployment's, made and judged by OcrHelper.
  const std::string folder = DeploymentRoot();
  const std::optional<std::string> key =
      OcrCheckKey(ocr::ResolveHelperFile(helper), settings.OcrLanguage);
  if (key && OcrCheckRemembered(folder, *key)) return true;
  if (!ocr::CheckOcrEnvironment(helper, "", true)) return false;
  // The sample's reading proved the sample's model; a damaged model of the
  // run's language would otherwise fail every page.
  if (!ocr::CheckOcrLanguage(helper, settings.OcrLanguage)) return false;
  if (!ocr::CheckVerticalModel(settings.OcrLanguage)) return false;
  if (key) RememberOcrCheck(folder, *key);
  return true;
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
