// SIGINT and SIGTERM during a pixdoc-cli run: the first one asks the run to
// end cleanly, a second one ends the process at once.
#pragma once

#include <csignal>

namespace pixdoc::cli {

// While an InterruptSignals lives, the first SIGINT or SIGTERM only records
// its number and marks the application as ending (os::SetTerminating): the
// run driver then stops before the next image, a wait for a helper program
// gives up and stops the helper, and the run closes as usual (logs saved,
// temporary folder removed). The handler puts both signals back to their
// default action, so a second Ctrl-C ends the process at once, as a user who
// presses it twice expects; what is then left behind is at most a hidden
// temporary PDF and the temporary folder, never a cut PDF under its final name.
//
// The handler does only what is async-signal-safe: lock-free atomic stores
// and sigaction.
class InterruptSignals {
 public:
  InterruptSignals();
  // Puts back the actions found at construction and clears the ending mark
  // when this object set it.
  ~InterruptSignals();
  InterruptSignals(const InterruptSignals&) = delete;
  InterruptSignals& operator=(const InterruptSignals&) = delete;

  // SIGINT or SIGTERM when one has arrived, else 0.
  [[nodiscard]] static int Received();

 private:
  struct sigaction oldInterrupt_ {};
  struct sigaction oldTerminate_ {};
};

}  // namespace pixdoc::cli
