// Where the PDF library is loaded from: the one place that knows.
#pragma once

#include <string>

namespace pixdoc {

// The deployed pdflib.so (written below the deployment root on first use).
std::string PdfLibraryPath();

}  // namespace pixdoc
