// The terminal of one pixdoc-cli run: ordinary lines on the output stream,
// and, when the error stream is a terminal, one live progress line there that
// every printed line first clears and then draws again below itself. The
// line's times are renewed once a second, also while one long image is being
// converted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace pixdoc::cli {

class Terminal {
 public:
  Terminal(std::ostream& out, std::ostream& err, bool liveProgress);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Texts that may hold names from the disk are shown in the form of
  // EscapeLogText (util/log_text.h), so a name cannot break a line or send
  // escape sequences to the terminal.
  void PrintLine(const std::string& text);       // to the output stream
  void PrintErrorLine(const std::string& text);  // to the error stream
  // A line that is already in that form (a run log line): printed unchanged.
  void PrintLogLine(const std::string& line);

  // Starts the clock of the time used and left.
  void StartClock();
  // Images done of total and the file now being converted (escaped here).
  void ShowProgress(int done, int total, const std::string& currentFile);
  void ClearProgress();

 private:
  // Render, Draw and Erase expect mutex_ held.
  void Render();
  void Draw();
  void Erase();
  void Tick();
  void Print(std::ostream& stream, const std::string& line);

  std::ostream& out_;
  std::ostream& err_;
  const bool live_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread ticker_;
  bool stopping_ = false;
  bool shown_ = false;
  int done_ = 0;
  int total_ = 0;
  std::string file_;
  std::string line_;
  std::chrono::steady_clock::time_point start_;
};

// The progress line's text: "已完成2/10 已用:5秒 剩余:20秒 正在处理:a.jpg",
// without "剩余" before the first image is done. The file name is shortened
// so the line fits `columns` terminal columns.
std::string ProgressLineText(int done, int total, long long elapsedMs,
                             const std::string& currentFile, int columns);

}  // namespace pixdoc::cli
