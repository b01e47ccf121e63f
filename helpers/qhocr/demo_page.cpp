#include "helpers/qhocr/demo_page.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "src/util/error.h"
#include "src/util/paths.h"
#include "src/util/whole_file_write.h"

namespace pixdoc::qhocr {

bool IsDemoRequest(const std::string& imagePath) {
  if (FileNameOf(imagePath, true) != "demo") return false;
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(imagePath, ec);
  // An entry that cannot even be looked at is no sample request: reading it
  // fails with the image's own message.
  return ec ? ec == std::errc::no_such_file_or_directory : !std::filesystem::exists(status);
}

void WriteDemoPage(const std::string& path) {
  const std::span<const std::uint8_t> tiff = DemoPageTiff();
  const std::string_view bytes(reinterpret_cast<const char*>(tiff.data()), tiff.size());
  WriteWholeFile(path, bytes, 0644, "图像保存失败!" + path + ",");
}

}  // namespace pixdoc::qhocr
