#include "convert/page_text_layer.h"

#include <utility>

#include "util/error.h"

namespace pixdoc {
namespace {

PageTextLayerStep& InstalledStep() {
  static PageTextLayerStep step;
  return step;
}

}  // namespace

void SetPageTextLayerStep(PageTextLayerStep step) { InstalledStep() = std::move(step); }

void RunPageTextLayerStep(const PageTextLayerInput& input) {
  if (!InstalledStep()) throw Error("双层pdf功能不可用!");
  InstalledStep()(input);
}

}  // namespace pixdoc
