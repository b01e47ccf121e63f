/*
 * Builds the counts part of a summary line, errors before unqualified images, with a comma only
 * when both appear.
 */
#include "src/run/run_summary.h"

namespace pixdoc {

std::string SummarySuffix(int errorCount, int unqualifiedCount) {
  std::string suffix;
  if (errorCount > 0) suffix = "其中有" + std::to_string(errorCount) + "个错误";
  if (unqualifiedCount > 0) {
    if (!suffix.empty()) suffix += ",";
    suffix += "其中有" + std::to_string(unqualifiedCount) + "个不合格";
  }
  return suffix;
}

}  // namespace pixdoc
