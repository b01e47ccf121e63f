// The images of a document: loaded once (checked, and written as they
// are), placed on pages at their resolution, closed.
#include <cstddef>
#include <map>
#include <string>

#include "helpers/pdflib/document.h"
#include "helpers/pdflib/document_limits.h"
#include "helpers/pdflib/image_layers.h"
#include "helpers/pdflib/option_list.h"
#include "helpers/pdflib/pdf_failure.h"

namespace pdflib {
namespace {

struct Resolution {
  double x, y;
};

// The resolution an image is placed at: the image's own (72 dpi where it
// states none) unless the "dpi" option gives one or two values. One value
// is the horizontal resolution; the vertical one keeps the image's own
// proportion to it, so a fax image (204 x 98 dpi) placed at one value still
// covers the sheet it was scanned from.
Resolution PlacementResolution(const ImportedImage& img,
                               const std::map<std::string, std::string>& options) {
  double xdpi = img.xdpi > 0 ? img.xdpi : 72, ydpi = img.ydpi > 0 ? img.ydpi : 72;
  const auto dpi = options.find("dpi");
  if (dpi == options.end()) return {xdpi, ydpi};
  std::string text = dpi->second;
  const size_t blank = text.find_first_of(" \t");
  if (blank != std::string::npos) {
    xdpi = OptionNumber("dpi", text.substr(0, blank));
    ydpi = OptionNumber("dpi", text.substr(text.find_first_not_of(" \t", blank)));
  } else {
    const double n = OptionNumber("dpi", text);
    if (n > 0) {
      const double aspect = img.xdpi > 0 && img.ydpi > 0 ? img.ydpi / img.xdpi : 1.0;
      xdpi = n;
      ydpi = n * aspect;
    } else if (n < 0) {
      throw Failure("Option 'dpi' must not be negative");
    }
  }
  if (!(xdpi > 0 && ydpi > 0)) throw Failure("Option 'dpi' must be positive");
  return {xdpi, ydpi};
}

}  // namespace

int Document::LoadImage(const std::string& type, const std::string& path, const char* optlist) {
  std::string kind = type;
  for (char& c : kind) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  using Importer = ImportedImage (*)(Writer&, ImageFile&);
  Importer import = nullptr;
  if (kind == "JPEG") {
    import = ImportJpeg;
  } else if (kind == "JPEG2000") {
    import = ImportJpeg2000;
  } else if (kind == "TIFF") {
    import = ImportTiff;
  } else if (kind == "JBIG2") {
    import = ImportJbig2;
  } else if (kind == "PNG") {
    import = ImportPng;
  } else {
    throw Failure("Unknown image type '" + type + "' (JPEG, JPEG2000, TIFF, JBIG2 or PNG)");
  }
  ImageFile file(path, kind.c_str());
  if (kind == "JPEG2000" && settings_.pdfa != PdfALevel::kNone) {
    CheckJpeg2000ForPdfA(file, settings_.pdfa);
  }
  // The file that ends the document takes the final name, so an image that
  // is that file (by its name or through any link) would be lost with it.
  if (out_.IsOutput(file.Identity())) {
    throw Failure(kind + " file '" + path + "' is the output of this document ('" +
                  out_.Path() + "'); a PDF being written is never read as an image");
  }
  const ImageLayering layering = ParseLayering(optlist, [this](int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= images_.size() ||
        !images_[size_t(handle)].open || !images_[size_t(handle)].stencil) {
      throw Failure("Option 'masked': handle " + std::to_string(handle) +
                    " is not a loaded image mask");
    }
    return images_[size_t(handle)].data.object;
  });
  const bool layered = layering.Any();
  if (layered) {
    out_.EditNextImage([layering, path](std::string_view dict) {
      return LayeredDictionary(dict, layering, path);
    });
  }
  ImportedImage data;
  try {
    data = import(out_, file);
  } catch (...) {
    out_.DropImageEdit();
    throw;
  }
  if (layered && out_.EditPending()) {
    out_.DropImageEdit();
    throw Failure(kind + " file '" + path +
                  "' cannot be drawn in layers or in two colours ('imagemask', 'masked', "
                  "'bilevelcolors')");
  }
  images_.push_back({data, true, layering.stencil});
  return static_cast<int>(images_.size()) - 1;
}

void Document::FitImage(int image, double x, double y, const char* optlist) {
  RequirePage("PDF_fit_image");
  if (image < 0 || static_cast<size_t>(image) >= images_.size() || !images_[size_t(image)].open) {
    throw Failure("Image handle " + std::to_string(image) + " is not a loaded image");
  }
  static const AcceptedOptions accepted{{"adjustpage"}, {"dpi", "fitmethod"}};
  const auto options = ParseOptions(optlist, accepted);
  const ImportedImage& img = images_[size_t(image)].data;
  const auto [xdpi, ydpi] = PlacementResolution(img, options);
  if (const auto fit = options.find("fitmethod"); fit != options.end()) {
    if (fit->second != "meet" && fit->second != "nofit" && fit->second != "auto") {
      throw Failure("Option 'fitmethod' value '" + fit->second + "' is not supported");
    }
  }
  if (!Writable(x) || !Writable(y)) {
    throw Failure("Image position " + Shown(x) + ", " + Shown(y) +
                  " is beyond what a PDF file can hold (" + Shown(kLargestNumber) +
                  " points at most)");
  }
  const double w = img.width * 72.0 / xdpi, h = img.height * 72.0 / ydpi;
  // The placement is written with four decimals: a size that would round
  // to nothing, or reach past the largest number, cannot be written.
  if (!(w >= 0.0001 && h >= 0.0001 && Writable(w) && Writable(h) && Writable(x + w) &&
        Writable(y + h))) {
    throw Failure("Image at " + Shown(xdpi) + " dpi would be " + Shown(w) + " x " + Shown(h) +
                  " points at " + Shown(x) + ", " + Shown(y) +
                  ", which a PDF file cannot hold");
  }
  if (options.count("adjustpage") != 0 && options.at("adjustpage") == "true") {
    if (!(x + w > 0 && y + h > 0 && x + w <= kLargestPage && y + h <= kLargestPage)) {
      throw Failure("Image at " + Shown(xdpi) + " dpi needs a page of " + Shown(x + w) + " x " +
                    Shown(y + h) + " points, which is not a usable size");
    }
    page_.width = x + w;
    page_.height = y + h;
  }
  EndText();
  page_.images.insert(image);
  // An image mask paints the fill colour last set (black when none was).
  const std::string paint =
      !images_[size_t(image)].stencil ? "" : (page_.fill.empty() ? "0 g " : page_.fill + " ");
  page_.content += "q " + paint + Num(w, 4) + " 0 0 " + Num(h, 4) + " " + Num(x, 4) + " " + Num(y, 4) +
              " cm/I" + std::to_string(image + 1) + " Do Q\n";
}

void Document::CloseImage(int image) {
  if (image < 0 || static_cast<size_t>(image) >= images_.size() || !images_[size_t(image)].open) {
    throw Failure("Image handle " + std::to_string(image) + " is not a loaded image");
  }
  images_[size_t(image)].open = false;
}

}  // namespace pdflib
