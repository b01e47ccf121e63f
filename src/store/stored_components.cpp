#include "store/stored_components.h"

#include "store/stored_payloads.h"
#include "util/error.h"

namespace pixdoc {
namespace {

std::span<const std::uint8_t> BuiltInData(const StoredPayload& payload, const char* fileName) {
  // Only a build configured before the helper existed lacks it; writing an
  // empty helper would look deployed and fail much later.
  if (!payload.builtIn) throw Error(std::string("组件未内置!") + fileName);
  return payload.data;
}

}  // namespace

TQhStoreFile MakeJbig2StoreFile() {
  const auto data = BuiltInData(Jbig2Payload(), "jbig2");
  TQhStoreFile file;
  file.SetDataFile("jbig2");
  file.SoftVer = "00000000";
  file.Executable = true;
  file.SetFileData(data);
  return file;
}

TQhStoreFile MakePdfLibStoreFile() {
  const auto data = BuiltInData(PdfLibPayload(), "pdflib.so");
  TQhStoreFile file;
  file.SetDataFile("pdflib.so");
  file.SoftVer = "00000000";
  file.SetFileData(data);
  return file;
}

}  // namespace pixdoc
