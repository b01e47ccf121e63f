/*
 * Builds one TQhStoreFile for each helper the program carries. Each maker passes a fixed name,
 * SoftVer and run flag, plus the payload and built-time digest from stored_payloads.h, to one
 * shared filler, which sets them on a fresh object and returns it.
 */
#include "src/store/stored_components.h"

#include "src/store/stored_payloads.h"

namespace pixdoc {
namespace {

TQhStoreFile StoreFile(const char* name, const char* version, bool executable,
                       std::span<const std::uint8_t> payload, const StoredFileDigest& digest) {
  TQhStoreFile file;
  file.SetDataFile(name);
  file.SoftVer = version;
  file.Executable = executable;
  file.SetFileData(payload);
  file.Digest = digest;
  return file;
}

}  // namespace

TQhStoreFile MakeJbig2StoreFile() {
  return StoreFile("jbig2", "00000000", true, Jbig2Payload(), Jbig2FileDigest());
}

TQhStoreFile MakePdfLibStoreFile() {
  return StoreFile("pdflib.so", "00000000", false, PdfLibPayload(), PdfLibFileDigest());
}

TQhStoreFile MakeSrgbProfileStoreFile() {
  return StoreFile("sRGB.icc", "00000000", false, SrgbProfilePayload(), SrgbProfileFileDigest());
}

// This is the only helper with a dated SoftVer; the other three carry "00000000".
TQhStoreFile MakeQhOcrStoreFile() {
  return StoreFile("qhocr", "20181102", true, QhOcrPayload(), QhOcrFileDigest());
}

}  // namespace pixdoc
