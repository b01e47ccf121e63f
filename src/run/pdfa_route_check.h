// PDF/A-1 admits no JPEG 2000, so a PDF/A-1b run whose colour and grey
// pages would be JPEG 2000 (as such, or as the paper of layered pages) is
// refused before any page rather than failing each colour image.
#pragma once

#include "src/settings/conversion_settings.h"

namespace pixdoc {

inline constexpr char kPdfA1NoJpeg2000[] =
    "PDF/A-1b不能包含JPEG 2000图像,请把彩色和灰度图像压缩为JPEG!";
inline constexpr char kPdfA1NoLayers[] =
    "PDF/A-1b不能包含JPEG 2000图像,请不要把彩色和灰度图像分层压缩!";

// Raises pixdoc::Error kPdfA1NoJpeg2000 when the settings ask for PDF/A-1b
// with colour pages as JPEG 2000, kPdfA1NoLayers with layered pages.
void RequirePdfARoute(const ConversionSettings& settings);

}  // namespace pixdoc
