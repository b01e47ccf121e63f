// The files that have appeared below a watched folder, each until it is
// complete: closed after writing and then left unchanged for the settle
// time, or renamed (or linked) into place whole. A file still open for
// writing is never complete, however long it waits; one found by a search
// of the folder (nothing is known of its writer) is complete once it has
// been unchanged for the settle time, which a file last changed longer ago
// than that already has been.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "src/run/image_record.h"

namespace pixdoc {

class ArrivingFiles {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ArrivingFiles(Clock::duration settle) : settle_(settle) {}

  // A file was made or written to: it is open for writing.
  void Written(const std::string& path, Clock::time_point now);
  // Its times, permissions or links changed: its quiet time begins again.
  void Changed(const std::string& path, Clock::time_point now);
  // It was closed after writing: complete once unchanged for the settle time.
  void Closed(const std::string& path, Clock::time_point now);
  // It was renamed or linked into place, or it is no file that is written
  // (a pipe, a link): complete at once.
  void Placed(const std::string& path);
  // A search found it; a file already waiting keeps its state.
  void Found(const std::string& path, Clock::time_point now);
  // It was renamed away: it is no longer waited for.
  void Forget(const std::string& path);
  // It was removed while waited for: complete at once, as nothing, so the
  // run tells what it tells of a file that is not there. False when it was
  // not waited for.
  bool Removed(const std::string& path);

  // The files complete at `now`, taken out, in the order they became known,
  // each with its stamp as it was found complete. A file whose stamp
  // changed since its last event (a change the kernel did not report)
  // waits again from now.
  [[nodiscard]] std::vector<std::pair<std::string, SourceStamp>> TakeComplete(Clock::time_point now);

  // When the next waiting file may become complete; nothing when every
  // waiting file is open for writing, or none waits.
  [[nodiscard]] std::optional<Clock::time_point> NextCheck() const;

  [[nodiscard]] bool Empty() const { return files_.empty(); }
  [[nodiscard]] bool Waits(const std::string& path) const { return files_.count(path) != 0; }
  // Whether a file directly in `folder` (ending with "/") is waited for.
  [[nodiscard]] bool WaitsIn(const std::string& folder) const;

 private:
  struct Arrival {
    long long order = 0;
    bool open = false;    // written to and not closed since
    bool placed = false;  // complete at once
    Clock::time_point quietSince;
    SourceStamp stamp;  // as last seen
  };

  Arrival& Entry(const std::string& path);

  Clock::duration settle_;
  long long nextOrder_ = 0;
  std::map<std::string, Arrival> files_;
};

}  // namespace pixdoc
