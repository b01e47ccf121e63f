#include "src/ocr/layout/side_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "src/ocr/layout/layout_document.h"
#include "src/util/error.h"
#include "src/util/paths.h"
#include "src/util/regular_file.h"
#include "src/util/text_files.h"
#include "src/util/whole_file_write.h"

namespace pixdoc::ocr {

std::string LayoutDocumentPath(std::string_view folder, std::string_view imagePath) {
  return std::string(folder) + FileNameOf(imagePath, false) + ".xml";
}

std::string SideDocumentPath(std::string_view imagePath) {
  return LayoutDocumentPath(FolderOf(imagePath), imagePath);
}

std::string CompanionTextPath(std::string_view documentPath) {
  return FolderOf(documentPath) + FileNameOf(documentPath, false) + ".txt";
}

std::string ReadCompanionText(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    throw Error("文件读取失败!" + path + "," + std::strerror(errno));
  }
  // Anything but a regular file (a named pipe would keep the reader
  // waiting for a writer) is refused before it is opened.
  if (!S_ISREG(info.st_mode)) {
    throw Error("文件读取失败!" + path + "," + EntryKindText(info.st_mode) + ",不是普通文件");
  }
  // The page text is part of a document, which is never larger than this;
  // a bigger file is refused before anything of it is held in memory.
  if (static_cast<std::uint64_t>(info.st_size) > kMaxLayoutFileBytes) {
    throw Error("文件读取失败!" + path + ",larger than " + std::to_string(kMaxLayoutFileBytes) +
                " bytes");
  }
  return Utf16ToUtf8(ReadTextWide(path, -1));
}

void WriteCompanionText(const std::string& path, std::string_view text) {
  WriteWholeFile(path, text, 0644, "文件写入失败!" + path + ",");
}

}  // namespace pixdoc::ocr
