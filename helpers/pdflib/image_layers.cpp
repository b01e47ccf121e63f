#include "helpers/pdflib/image_layers.h"

#include <cmath>

#include "helpers/pdflib/option_list.h"
#include "helpers/pdflib/pdf_failure.h"

namespace pdflib {

ImageLayering ParseLayering(const char* optlist, const std::function<int(int)>& stencilObject) {
  static const AcceptedOptions accepted{{"imagemask"}, {"masked"}};
  const auto options = ParseOptions(optlist, accepted);
  ImageLayering layering;
  if (const auto flag = options.find("imagemask"); flag != options.end()) {
    layering.stencil = flag->second == "true";
  }
  if (const auto masked = options.find("masked"); masked != options.end()) {
    const double handle = OptionNumber("masked", masked->second);
    if (handle != std::floor(handle) || handle < 0 || handle > 2147483647) {
      throw Failure("Option 'masked' value '" + masked->second + "' is not an image handle");
    }
    layering.maskObject = stencilObject(static_cast<int>(handle));
  }
  if (layering.stencil && layering.maskObject != 0) {
    throw Failure("An image mask cannot itself be masked ('imagemask' with 'masked')");
  }
  return layering;
}

std::string LayeredDictionary(std::string_view dict, const ImageLayering& layering,
                              const std::string& path) {
  std::string out(dict);
  if (layering.stencil) {
    static constexpr std::string_view kBilevel = "/ColorSpace/DeviceGray/BitsPerComponent 1";
    const size_t at = out.find(kBilevel);
    if (at == std::string::npos) {
      throw Failure("Image '" + path + "' cannot be an image mask: only 1-bit grey images can");
    }
    out.replace(at, kBilevel.size(), "/ImageMask true/BitsPerComponent 1");
  }
  if (layering.maskObject != 0) out += "/Mask " + std::to_string(layering.maskObject) + " 0 R";
  return out;
}

}  // namespace pdflib
