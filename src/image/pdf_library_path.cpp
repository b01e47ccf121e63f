/*
 * Resolves the PDF library path through the deployment store's DeployPdfLib.
 */
#include "src/image/pdf_library_path.h"

#include "src/store/deploy.h"

namespace pixdoc {

std::string PdfLibraryPath() { return DeployPdfLib(); }

}  // namespace pixdoc
