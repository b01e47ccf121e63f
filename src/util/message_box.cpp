/*
 * Sends user messages to one replaceable process-wide sink and writes to standard error when none
 * is installed.
 */
#include "src/util/message_box.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace pixdoc {
namespace {

std::mutex sinkMutex;
MessageSink& Sink() {
  static MessageSink sink;
  return sink;
}

int WriteToStandardError(const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  return 1;
}

}  // namespace

void SetMessageSink(MessageSink sink) {
  std::lock_guard lock(sinkMutex);
  Sink() = std::move(sink);
}

int ShowMessageBox(std::string_view text, std::string_view caption) {
  std::string captionText = caption.empty() ? std::string("提示") : std::string(caption);
  MessageSink sink;
  {
    std::lock_guard lock(sinkMutex);
    // The sink is copied under the lock and called outside it, so a modal sink does not block
    // SetMessageSink, and a sink may call it itself without deadlock.
    sink = Sink();
  }
  return sink ? sink(std::string(text), captionText)
              : WriteToStandardError(std::string(text), captionText);
}

}  // namespace pixdoc
