/*
 * Works out which recognition models a run's settings call for, which of them have no file in the
 * models folder, and the failure texts the OCR check shows for missing or damaged ones.
 * OcrModelsNeeded gives the one list; MissingOcrModels filters it by a file test, and both text
 * builders name each model together with its Debian package.
 */
#include "src/run/ocr_models.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/ocrengine/ocr_languages.h"
#include "platform/ocrengine/vertical_text.h"
#include "src/image/page_turn.h"
#include "src/ocr/page/recognizer.h"

namespace pixdoc {
namespace {

// The check page of the OCR check is read in simplified Chinese.
constexpr int kCheckPageLanguage = 0;
constexpr char kOrientationModel[] = "osd";

// Skips empty names, which VerticalModelName may give, and repeats: a run in simplified Chinese
// lists that model once, though both the check page and the chosen language give it.
void AddOnce(std::vector<std::string>& models, const std::string& model) {
  if (!model.empty() && std::find(models.begin(), models.end(), model) == models.end()) {
    models.push_back(model);
  }
}

// Debian names each model's package after it: chi_sim_vert comes with
// tesseract-ocr-chi-sim-vert, osd with tesseract-ocr-osd.
std::string DebianPackage(std::string model) {
  std::replace(model.begin(), model.end(), '_', '-');
  return "tesseract-ocr-" + model;
}

std::string WithPackage(const std::string& model) {
  return model + "(Debian软件包 " + DebianPackage(model) + ")";
}

}  // namespace

std::vector<std::string> OcrModelsNeeded(const ConversionSettings& settings) {
  std::vector<std::string> models;
  if (settings.TwoLayer) {
    AddOnce(models, ocrengine::ModelName(ocr::OcrLanguageId(kCheckPageLanguage)));
    const int language = ocr::OcrLanguageId(settings.OcrLanguage);
    AddOnce(models, ocrengine::ModelName(language));
    AddOnce(models, ocrengine::VerticalModelName(language));
  }
  // Added whether or not there is a text layer, so a run without one that turns its pages needs
  // only this model.
  if (TurnsPages(settings)) AddOnce(models, kOrientationModel);
  return models;
}

std::vector<std::string> MissingOcrModels(const ConversionSettings& settings) {
  std::vector<std::string> missing;
  const std::string folder = ocrengine::TessdataFolder();
  for (const std::string& model : OcrModelsNeeded(settings)) {
    std::error_code ec;
    // With an error_code, a folder that cannot be read does not throw; the model then counts as
    // missing, as does a directory of that name or a link to nothing.
    if (!std::filesystem::is_regular_file(folder + model + ".traineddata", ec)) {
      missing.push_back(WithPackage(model));
    }
  }
  return missing;
}

std::string OcrCheckFailureText(const ConversionSettings& settings) {
  std::string text = "OCR环境检查失败!";
  const std::vector<std::string> missing = MissingOcrModels(settings);
  for (std::size_t i = 0; i < missing.size(); ++i) {
    // The first model brings the heading and each later one follows a comma; with none missing,
    // the text is only the opening words.
    text += (i == 0 ? "缺少OCR模型:" : ",") + missing[i];
  }
  return text;
}

std::string DamagedOcrModelsText(const std::vector<std::string>& models) {
  std::string text = "OCR环境检查失败!";
  for (std::size_t i = 0; i < models.size(); ++i) {
    text += (i == 0 ? "OCR模型损坏:" : ",") + WithPackage(models[i]);
  }
  return text;
}

}  // namespace pixdoc
