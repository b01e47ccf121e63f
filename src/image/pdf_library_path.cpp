#include "image/pdf_library_path.h"

#include "store/deploy.h"

namespace pixdoc {

std::string PdfLibraryPath() { return DeployPdfLib(); }

}  // namespace pixdoc
