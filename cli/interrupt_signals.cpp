#include "cli/interrupt_signals.h"

#include <atomic>
#include <cerrno>

#include "platform/os/message_pump.h"

namespace pixdoc::cli {
namespace {

std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

void SetAction(int signal, void (*handler)(int), struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on: a write cut short by the signal would
  // otherwise fail an image that the run is about to finish.
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, old);
}

void OnInterrupt(int signal) {
  const int savedErrno = errno;
  int none = 0;
  received.compare_exchange_strong(none, signal);
  os::SetTerminating(true);
  SetAction(SIGINT, SIG_DFL, nullptr);
  SetAction(SIGTERM, SIG_DFL, nullptr);
  errno = savedErrno;
}

}  // namespace

InterruptSignals::InterruptSignals() {
  received = 0;
  SetAction(SIGINT, OnInterrupt, &oldInterrupt_);
  SetAction(SIGTERM, OnInterrupt, &oldTerminate_);
}

InterruptSignals::~InterruptSignals() {
  sigaction(SIGINT, &oldInterrupt_, nullptr);
  sigaction(SIGTERM, &oldTerminate_, nullptr);
  if (received != 0) os::SetTerminating(false);
}

int InterruptSignals::Received() { return received; }

}  // namespace pixdoc::cli
