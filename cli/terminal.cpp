#include "cli/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>

#include "src/util/log_text.h"
#include "src/util/progress.h"

namespace pixdoc::cli {
namespace {

int TerminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Columns a UTF-8 text takes: one per ASCII character, two per other
// character (the Chinese file names of scans are wide).
int DisplayWidth(const std::string& text) {
  int width = 0;
  for (unsigned char c : text) {
    if (c < 0x80) width += 1;
    else if (c >= 0xC0) width += 2;
  }
  return width;
}

// The end of `text`, cut at a character start so it takes at most `width`
// columns.
std::string TailOfWidth(const std::string& text, int width) {
  size_t start = text.size();
  int used = 0;
  while (start > 0) {
    size_t lead = start - 1;
    while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    const int w = static_cast<unsigned char>(text[lead]) < 0x80 ? 1 : 2;
    if (used + w > width) break;
    used += w;
    start = lead;
  }
  return text.substr(start);
}

}  // namespace

std::string ProgressLineText(int done, int total, long long elapsedMs,
                             const std::string& currentFile, int columns) {
  std::string text = "已完成" + std::to_string(done) + "/" + std::to_string(total) +
                     " 已用:" + FormatElapsed(elapsedMs);
  if (done > 0 && total > done) {
    // Halves to even, as the progress window reckons it.
    const double remaining =
        std::nearbyint(static_cast<double>(elapsedMs) / done * (total - done));
    text += " 剩余:" + FormatElapsed(static_cast<long long>(remaining));
  }
  text += " 正在处理:";
  // One column stays free: a line that fills the last column wraps on some
  // terminals, and "\r" then no longer returns to its start.
  const int room = columns - 1 - DisplayWidth(text);
  if (DisplayWidth(currentFile) <= room) return text + currentFile;
  if (room > 3) return text + "..." + TailOfWidth(currentFile, room - 3);
  return text;
}

Terminal::Terminal(std::ostream& out, std::ostream& err, bool liveProgress)
    : out_(out), err_(err), live_(liveProgress), start_(std::chrono::steady_clock::now()) {}

Terminal::~Terminal() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
}

void Terminal::PrintLine(const std::string& text) { Print(out_, EscapeLogText(text)); }

void Terminal::PrintErrorLine(const std::string& text) { Print(err_, EscapeLogText(text)); }

void Terminal::PrintLogLine(const std::string& line) { Print(out_, line); }

void Terminal::Print(std::ostream& stream, const std::string& line) {
  std::lock_guard lock(mutex_);
  Erase();
  stream << line << '\n';
  stream.flush();
  Draw();
}

void Terminal::StartClock() {
  std::lock_guard lock(mutex_);
  start_ = std::chrono::steady_clock::now();
}

void Terminal::ShowProgress(int done, int total, const std::string& currentFile) {
  if (!live_) return;
  std::lock_guard lock(mutex_);
  done_ = done;
  total_ = total;
  file_ = EscapeLogText(currentFile);
  Erase();
  shown_ = true;
  Render();
  Draw();
  if (!ticker_.joinable()) ticker_ = std::thread([this] { Tick(); });
}

void Terminal::ClearProgress() {
  std::lock_guard lock(mutex_);
  Erase();
  shown_ = false;
  line_.clear();
}

void Terminal::Tick() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, std::chrono::seconds(1));
    if (stopping_ || !shown_) continue;
    Erase();
    Render();
    Draw();
  }
}

void Terminal::Render() {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_);
  line_ = ProgressLineText(done_, total_, elapsed.count(), file_, TerminalColumns());
}

void Terminal::Draw() {
  if (!live_ || !shown_) return;
  err_ << line_;
  err_.flush();
}

void Terminal::Erase() {
  if (!live_ || !shown_) return;
  err_ << "\r\033[K";
  err_.flush();
}

}  // namespace pixdoc::cli
