// The checked read of one frame's parameters that every conversion and
// recognition starts with.
#pragma once

#include <string>

#include "platform/imaging/param_reader.h"

namespace pixdoc {

// Leaves `reader` holding the parameters of frame `index` of `path` (and,
// for a JPEG, the decoded frame). Never returns false; raises pixdoc::Error,
// checks in this order: "文件不存在!" + path, "序号不能为负数!" + index,
// "图像信息获取失败!" + path + " (" + the system's reason + ")" for a file
// that cannot be opened for reading, "图像信息获取失败!" + path (+ the codec's
// reason), "未知的图像类型!" + path, (JPEG only) "图像加载失败!" + path (+ the
// codec's reason), "不是合法的图像文件!" + path, "序号不能超过!" + (frame count - 1).
bool ReadFrameParams(imaging::ParamReader& reader, const std::string& path, int index);

// A failure of the imaging layer as the run reports it: the phrase and the
// path, then the codec's reason in brackets when it gave one.
std::string ImagingFailure(const std::string& phrase, const std::string& path,
                           const std::string& reason);

}  // namespace pixdoc
