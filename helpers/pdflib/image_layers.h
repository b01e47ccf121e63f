// Images that take part in layered drawing, as PDF_load_image's options ask:
//   "imagemask"   a 1-bit image becomes a stencil mask (/ImageMask): where
//                 its pixels are black, PDF_fit_image paints the current
//                 fill colour; elsewhere the page shows through;
//   "masked=N"    the image is drawn only where the stencil mask loaded as
//                 handle N is black (/Mask), whatever the sizes of the two.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pdflib {

struct ImageLayering {
  bool stencil = false;
  int maskObject = 0;  // object number of the stencil mask, 0 for none
};

// Reads PDF_load_image's option list. `stencilObject` gives the object of
// a stencil mask's handle and raises Failure for any other handle.
ImageLayering ParseLayering(const char* optlist, const std::function<int(int)>& stencilObject);

// The image dictionary `dict` as the layering wants it; raises Failure when
// `dict` cannot be a stencil mask (only 1-bit grey images can).
std::string LayeredDictionary(std::string_view dict, const ImageLayering& layering,
                              const std::string& path);

}  // namespace pdflib
