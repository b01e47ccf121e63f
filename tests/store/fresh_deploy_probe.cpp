// A program that carries the helpers, for the fresh-deployment test: copied
// alone into an empty folder, it must deploy and use them with nothing else
// present.
//
//   fresh_deploy_probe deploy           deploys both helpers, prints their paths
//   fresh_deploy_probe jbig2 IN OUT     deploys, then encodes IN through the bridge
//   fresh_deploy_probe convert IN OUT   deploys, then converts IN to the PDF OUT
#include <dlfcn.h>

#include <iostream>
#include <string>

#include "src/encode/encode_jbig2.h"
#include "src/image/convert_image.h"
#include "src/store/deploy.h"
#include "src/util/error.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    const std::string encoder = pixdoc::DeployJbig2();
    const std::string library = pixdoc::DeployPdfLib();
    if (mode == "deploy") {
      std::cout << encoder << '\n' << library << '\n';
      void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle || !::dlsym(handle, "PDF_new")) {
        std::cerr << "deployed library unusable: " << ::dlerror() << '\n';
        return 1;
      }
      ::dlclose(handle);
      return 0;
    }
    if (mode == "jbig2" && argc == 4) {
      pixdoc::EncodeJbig2(pixdoc::Jbig2ExePath(), argv[2], argv[3], 0.85);
      return 0;
    }
    if (mode == "convert" && argc == 4) {
      pixdoc::ImageLog log;
      pixdoc::ConvertImageToPdf(pixdoc::Jbig2ExePath(), "", argv[2], argv[3],
                                pixdoc::ConversionSettings{}, log);
      for (const auto& line : log) std::cout << line << '\n';
      return 0;
    }
  } catch (const pixdoc::Error& e) {
    std::cerr << e.Message() << '\n';
    return 1;
  }
  std::cerr << "usage: fresh_deploy_probe deploy | jbig2 IN OUT | convert IN OUT\n";
  return 2;
}
