/*
 * Tracks each file seen below a watched folder from its first event until it is complete, in a map
 * keyed by path. The event methods set an entry's open and placed flags and restart its quiet
 * time, and Found works out how long a file found by a search has already been quiet. TakeComplete
 * hands out and erases the placed entries and the closed ones that have been quiet for the settle
 * time with an unchanged stamp, in the order they were first seen. NextCheck tells the caller when
 * TakeComplete can next yield something.
 */
#include "src/run/watch/arriving_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace pixdoc {

namespace {

// How long ago, by the wall clock, the file was last changed; zero for one
// changed "in the future" or not there.
ArrivingFiles::Clock::duration SinceLastChange(const std::string& path) {
  // The file's st_mtim is a wall-clock time, so it is compared with CLOCK_REALTIME rather than the
  // steady clock.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto changed = std::chrono::seconds(info.st_mtim.tv_sec) +
                       std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  const auto current = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  if (current <= changed) return {};
  return std::chrono::duration_cast<ArrivingFiles::Clock::duration>(current - changed);
}

}  // namespace

// The order number is given only when the entry is made, so later events keep the file's place in
// TakeComplete.
ArrivingFiles::Arrival& ArrivingFiles::Entry(const std::string& path) {
  auto [it, made] = files_.try_emplace(path);
  if (made) it->second.order = nextOrder_++;
  return it->second;
}

void ArrivingFiles::Written(const std::string& path, Clock::time_point now) {
  Arrival& file = Entry(path);
  file.open = true;
  file.placed = false;
  file.quietSince = now;
}

void ArrivingFiles::Changed(const std::string& path, Clock::time_point now) {
  Arrival& file = Entry(path);
  file.quietSince = now;
  file.stamp = StampOf(path);
}

void ArrivingFiles::Closed(const std::string& path, Clock::time_point now) {
  Arrival& file = Entry(path);
  file.open = false;
  file.placed = false;
  file.quietSince = now;
  file.stamp = StampOf(path);
}

void ArrivingFiles::Placed(const std::string& path) {
  Arrival& file = Entry(path);
  file.open = false;
  file.placed = true;
}

void ArrivingFiles::Found(const std::string& path, Clock::time_point now) {
  // A file already waiting keeps its state, so a search cannot end the wait of a file still open.
  // With a settle time of 5 s, a file changed 2 s ago gets quietSince now-2s and is complete in 3
  // s.
  if (Waits(path)) return;
  Arrival& file = Entry(path);
  file.stamp = StampOf(path);
  // Unchanged since before the settle time began: complete now.
  file.quietSince = now - std::min(SinceLastChange(path), settle_);
}

void ArrivingFiles::Forget(const std::string& path) { files_.erase(path); }

bool ArrivingFiles::Removed(const std::string& path) {
  if (!Waits(path)) return false;
  Placed(path);
  return true;
}

std::vector<std::pair<std::string, SourceStamp>> ArrivingFiles::TakeComplete(
    Clock::time_point now) {
  std::vector<std::pair<long long, std::string>> complete;
  for (auto& [path, file] : files_) {
    if (file.open) continue;
    if (!file.placed) {
      if (now - file.quietSince < settle_) continue;
      const SourceStamp stamp = StampOf(path);
      // The stamp is compared to catch a change that came with no event, which restarts the wait.
      if (!(stamp == file.stamp)) {
        file.stamp = stamp;
        file.quietSince = now;
        continue;
      }
    }
    complete.emplace_back(file.order, path);
  }
  std::sort(complete.begin(), complete.end());
  std::vector<std::pair<std::string, SourceStamp>> taken;
  for (auto& [order, path] : complete) {
    taken.emplace_back(path, StampOf(path));
    files_.erase(path);
  }
  return taken;
}

bool ArrivingFiles::WaitsIn(const std::string& folder) const {
  for (auto it = files_.lower_bound(folder); it != files_.end() && it->first.starts_with(folder);
       ++it) {
    // Paths starting with folder sit together from lower_bound onward. A path with no further "/"
    // is directly in the folder.
    if (it->first.find('/', folder.size()) == std::string::npos) return true;
  }
  return false;
}

std::optional<ArrivingFiles::Clock::time_point> ArrivingFiles::NextCheck() const {
  std::optional<Clock::time_point> next;
  for (const auto& [path, file] : files_) {
    if (file.open) continue;
    // A placed file is due at the clock's epoch, which is earlier than any other due time, so it
    // is checked at once.
    const Clock::time_point due = file.placed ? Clock::time_point{} : file.quietSince + settle_;
    if (!next || due < *next) next = due;
  }
  return next;
}

}  // namespace pixdoc
