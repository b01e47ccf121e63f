// The stored files the program carries, each with the property values it is
// deployed with (what the Windows program kept on one form per helper).
#pragma once

#include "src/store/qh_store_file.h"

namespace pixdoc {

// Each carries the digest of its file, so a deployed copy that differs from
// it is written again.

// DataFile "jbig2", SoftVer "00000000", written with run permission.
TQhStoreFile MakeJbig2StoreFile();

// DataFile "pdflib.so", SoftVer "00000000".
TQhStoreFile MakePdfLibStoreFile();

// DataFile "qhocr", SoftVer "20181102", written with run permission.
TQhStoreFile MakeQhOcrStoreFile();

// DataFile "sRGB.icc", SoftVer "00000000": the output intent profile of
// PDF/A documents.
TQhStoreFile MakeSrgbProfileStoreFile();

}  // namespace pixdoc
