// Images that take part in layered drawing, as PDF_load_image's options ask:
//   "imagemask"   a 1-bit image becomes a stencil mask (/ImageMask): where
//                 its pixels are black, PDF_fit_image paints the current
//                 fill colour; elsewhere the page shows through;
//   "masked=N"    the image is drawn only where the stencil mask loaded as
//                 handle N is black (/Mask), whatever the sizes of the two.
// And a black-and-white image drawn in two other colours:
//   "bilevelcolors={r g b r g b}"  a 1-bit grey image shows the first
//                 colour where it would be black and the second where it
//                 would be white (RGB, 0 to 1 each): its colour space becomes
//                 an /Indexed one of those two entries, its coded data stays.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pdflib {

struct ImageLayering {
  bool stencil = false;
  int maskObject = 0;  // object number of the stencil mask, 0 for none
  // The /Indexed colour space of a two-colour image; empty for none.
  std::string twoColours;

  [[nodiscard]] bool Any() const { return stencil || maskObject != 0 || !twoColours.empty(); }
};

// Reads PDF_load_image's option list. `stencilObject` gives the object of
// a stencil mask's handle and raises Failure for any other handle.
ImageLayering ParseLayering(const char* optlist, const std::function<int(int)>& stencilObject);

// The image dictionary `dict` as the layering wants it; raises Failure when
// `dict` cannot be a stencil mask or take two colours (only 1-bit grey
// images can).
std::string LayeredDictionary(std::string_view dict, const ImageLayering& layering,
                              const std::string& path);

}  // namespace pdflib
