// The closing words of a run, shared by a run on one machine and the merge
// of a run spread over shards, so both end with the same summary.
#pragma once

#include <string>

namespace pixdoc {

inline constexpr const char* kRunFinished = "处理完毕!";
inline constexpr const char* kRunInterrupted = "处理中断!";
inline constexpr const char* kLogSeparatorLine = "----------";
inline constexpr const char* kUnreadableFolder = "目录读取失败!";

// "" or "其中有2个错误", "其中有1个不合格", "其中有2个错误,其中有1个不合格".
[[nodiscard]] std::string SummarySuffix(int errorCount, int unqualifiedCount);

}  // namespace pixdoc
