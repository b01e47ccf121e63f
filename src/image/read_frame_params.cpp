#include "src/image/read_frame_params.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os/file_descriptor.h"
#include "src/util/disk.h"
#include "src/util/error.h"
#include "src/util/regular_file.h"

namespace pixdoc {
namespace {

// A file that is there but cannot be read says why (no permission, an I/O
// error), rather than passing for a file of unknown type; so does anything
// that is no regular file (a named pipe, a device, a folder), which is never
// opened for reading at all: a pipe would stop the run waiting for a writer.
// O_NONBLOCK: the look at the entry itself must not wait either.
void RefuseUnreadable(const std::string& path) {
  const os::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) throw Error("图像信息获取失败!" + path + " (" + std::strerror(errno) + ")");
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) {
    throw Error("图像信息获取失败!" + path + " (" + std::strerror(errno) + ")");
  }
  if (!S_ISREG(info.st_mode)) {
    throw Error("图像信息获取失败!" + path + " (" + EntryKindText(info.st_mode) + ",不是图像文件)");
  }
}

}  // namespace

bool ReadFrameParams(imaging::ParamReader& reader, const std::string& path, int index) {
  using imaging::FileType;
  if (!EntryExists(path)) throw Error("文件不存在!" + path);
  if (index < 0) throw Error("序号不能为负数!" + std::to_string(index));
  RefuseUnreadable(path);
  reader.SetFrameIndex(index);
  reader.Probe(path);
  if (reader.Aborted()) throw Error(ImagingFailure("图像信息获取失败!", path, reader.AbortReason()));
  if (reader.Params().fileType == FileType::Unknown) throw Error("未知的图像类型!" + path);
  if (reader.Params().fileType == FileType::Jpeg) {
    reader.Load(path);
    if (reader.Aborted()) throw Error(ImagingFailure("图像加载失败!", path, reader.AbortReason()));
  }
  const int count = reader.Params().frameCount;
  if (count < 1) throw Error("不是合法的图像文件!" + path);
  if (index >= count) throw Error("序号不能超过!" + std::to_string(count - 1));
  return true;
}

std::string ImagingFailure(const std::string& phrase, const std::string& path,
                           const std::string& reason) {
  return reason.empty() ? phrase + path : phrase + path + " (" + reason + ")";
}

}  // namespace pixdoc
