// The recognition models a run needs, by its settings, and the Debian
// packages that bring the ones the models folder lacks.
#pragma once

#include <string>
#include <vector>

#include "src/settings/conversion_settings.h"

namespace pixdoc {

// The models a run with `settings` loads: with a text layer, the model of
// the built-in check page (simplified Chinese), the chosen language's and,
// for Chinese, Japanese and Korean, its vertical model; when pages are
// turned, the orientation model. Each once, in that order.
[[nodiscard]] std::vector<std::string> OcrModelsNeeded(const ConversionSettings& settings);

// Those of them that are not in the models folder (TESSDATA_PREFIX, else
// Debian's), each as "model(Debian软件包 package)".
[[nodiscard]] std::vector<std::string> MissingOcrModels(const ConversionSettings& settings);

// What a failed OCR check says: "OCR环境检查失败!" and, when models are
// missing, "缺少OCR模型:" and the list of MissingOcrModels, joined by ",".
[[nodiscard]] std::string OcrCheckFailureText(const ConversionSettings& settings);

// What a failed OCR check says of models that are there but could not be
// loaded or read (a damaged file): "OCR环境检查失败!OCR模型损坏:" and each
// as "model(Debian软件包 package)", joined by ",".
[[nodiscard]] std::string DamagedOcrModelsText(const std::vector<std::string>& models);

}  // namespace pixdoc
