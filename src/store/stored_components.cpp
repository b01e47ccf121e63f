#include "store/stored_components.h"

#include "store/stored_payloads.h"
#include "util/error.h"

namespace pixdoc {
namespace {

void RequireBuiltIn(const char* fileName) {
  // Only a build configured before the helpers existed lacks them; writing an
  // empty helper would look deployed and fail much later.
  if (!PayloadsBuiltIn()) throw Error(std::string("组件未内置!") + fileName);
}

}  // namespace

TQhStoreFile MakeJbig2StoreFile() {
  RequireBuiltIn("jbig2");
  TQhStoreFile file;
  file.SetDataFile("jbig2");
  file.SoftVer = "00000000";
  file.Executable = true;
  file.SetFileData(Jbig2Payload());
  return file;
}

TQhStoreFile MakePdfLibStoreFile() {
  RequireBuiltIn("pdflib.so");
  TQhStoreFile file;
  file.SetDataFile("pdflib.so");
  file.SoftVer = "00000000";
  file.SetFileData(PdfLibPayload());
  return file;
}

}  // namespace pixdoc
