#include "store/stored_components.h"

#include "store/stored_payloads.h"

namespace pixdoc {

TQhStoreFile MakeJbig2StoreFile() {
  TQhStoreFile file;
  file.SetDataFile("jbig2");
  file.SoftVer = "00000000";
  file.Executable = true;
  file.SetFileData(Jbig2Payload());
  file.Digest = Jbig2FileDigest();
  return file;
}

TQhStoreFile MakePdfLibStoreFile() {
  TQhStoreFile file;
  file.SetDataFile("pdflib.so");
  file.SoftVer = "00000000";
  file.SetFileData(PdfLibPayload());
  file.Digest = PdfLibFileDigest();
  return file;
}

TQhStoreFile MakeQhOcrStoreFile() {
  TQhStoreFile file;
  file.SetDataFile("qhocr");
  file.SoftVer = "20181102";
  file.Executable = true;
  file.SetFileData(QhOcrPayload());
  file.Digest = QhOcrFileDigest();
  return file;
}

}  // namespace pixdoc
