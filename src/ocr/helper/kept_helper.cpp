#include "src/ocr/helper/kept_helper.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/child_process.h"
#include "platform/os/file_descriptor.h"
#include "platform/os/message_pump.h"
#include "src/ocr/helper/helper_serving.h"

namespace pixdoc::ocr {
namespace {

constexpr int kWaitSliceMs = 100;
// An answer is a short number; anything longer is not the helper's.
constexpr std::size_t kMaxAnswerBytes = 32;
// How long a released helper may take to end by itself.
constexpr int kEndGraceMs = 2000;

// Which file a helper was started from: a redeployed helper is a new file.
struct FileIdentity {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  bool operator==(const FileIdentity& other) const {
    return path == other.path && device == other.device && inode == other.inode &&
           size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{path, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

struct Helper {
  FileIdentity file;
  os::ChildProcess process;
  std::unique_ptr<os::FileDescriptor> socket;
};

std::optional<Helper>& ThreadHelper() {
  thread_local std::optional<Helper> helper;
  return helper;
}

// The time limit of the page in hand (SetKeptHelperTimeLimit).
struct PageDeadline {
  std::optional<std::chrono::steady_clock::time_point> due;
  std::chrono::milliseconds limit{0};
};

PageDeadline& PageLimit() {
  thread_local PageDeadline deadline;
  return deadline;
}

// Closing its input lets the helper end by itself; one that does not is
// stopped.
void End(Helper& helper) {
  helper.socket.reset();
  if (helper.process.Running() && !helper.process.WaitFor(kEndGraceMs)) helper.process.Kill();
}

bool Start(Helper& helper, const std::string& helperFile, std::string& why,
           std::optional<int> preloadLanguage = std::nullopt) {
  int ends[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    why = std::strerror(errno);
    return false;
  }
  auto mine = std::make_unique<os::FileDescriptor>(ends[0]);
  const os::FileDescriptor theirs(ends[1]);
  os::SpawnOptions options;
  options.stdinFd = theirs.Get();
  options.stdoutFd = theirs.Get();
  options.extraEnvironment = {"OMP_THREAD_LIMIT=1"};
  std::vector<std::string> arguments{kHelperServeFlag};
  if (preloadLanguage) arguments.push_back(std::to_string(*preloadLanguage));
  if (!helper.process.Start(helperFile, arguments, options, why)) return false;
  helper.socket = std::move(mine);
  return true;
}

// Ends the helper in `slot` unless it still runs and was started from
// `file`: a helper that ended between pages (killed while idle) took no
// page with it, nor does one of another file.
void EndStaleHelper(std::optional<Helper>& slot, const std::optional<FileIdentity>& file) {
  if (slot && (!file || !(slot->file == *file) || slot->process.WaitFor(0))) {
    End(*slot);
    slot.reset();
  }
}

// Starts a helper into the empty `slot`; the slot stays empty when it
// cannot start.
bool StartInSlot(std::optional<Helper>& slot, const std::string& helperFile, std::string& why,
                 std::optional<int> preloadLanguage = std::nullopt) {
  Helper& helper = slot.emplace();
  if (Start(helper, helperFile, why, preloadLanguage)) return true;
  slot.reset();
  return false;
}

std::string Request(const std::vector<std::string>& arguments) {
  std::string request;
  for (const std::string& argument : arguments) {
    request += argument;
    request.push_back('\0');
  }
  return request;
}

bool SendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The helper ended (or is made to end) without answering.
ProcessOutcome Ended(Helper& helper) {
  helper.socket.reset();
  if (helper.process.Running() && !helper.process.WaitFor(kEndGraceMs)) helper.process.Kill();
  ProcessOutcome outcome;
  if (helper.process.TermSignal() != 0) {
    outcome.kind = ProcessOutcome::Kind::KilledBySignal;
    outcome.signal = helper.process.TermSignal();
  } else {
    outcome.exitStatus = helper.process.ExitCode();
  }
  return outcome;
}

// A helper that said something that is not an answer, or took longer than
// the page may: it is stopped (a stopped or stuck process included) and
// the page has no answer, whatever files it left.
ProcessOutcome Stopped(std::optional<Helper>& slot, ProcessOutcome::Kind kind) {
  slot->socket.reset();
  slot->process.Kill();
  slot.reset();
  ProcessOutcome outcome;
  outcome.kind = kind;
  outcome.timeLimit = PageLimit().limit;
  return outcome;
}

// The exit status an answer line ("0\n") gives; none for anything else.
std::optional<int> AnswerStatus(const std::string& answer) {
  if (answer.size() < 2 || answer.size() > 4 || answer.back() != '\n') return std::nullopt;
  int status = 0;
  for (std::size_t i = 0; i + 1 < answer.size(); ++i) {
    if (answer[i] < '0' || answer[i] > '9') return std::nullopt;
    status = status * 10 + (answer[i] - '0');
  }
  return status;
}

// Waits for the answer line in slices, pumping messages between them, until
// the page's time limit passes.
ProcessOutcome Await(std::optional<Helper>& slot) {
  Helper& helper = *slot;
  std::string answer;
  while (true) {
    const PageDeadline& limit = PageLimit();
    int wait = kWaitSliceMs;
    if (limit.due) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *limit.due - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Stopped(slot, ProcessOutcome::Kind::TimedOut);
      wait = static_cast<int>(std::min<long long>(wait, left.count()));
    }
    pollfd ready{.fd = helper.socket->Get(), .events = POLLIN, .revents = 0};
    const int polled = ::poll(&ready, 1, wait);
    if (polled < 0 && errno != EINTR) {
      ProcessOutcome outcome = Ended(helper);
      slot.reset();
      return outcome;
    }
    if (polled <= 0) {
      os::PumpMessages();
      if (os::IsTerminating()) {
        slot.reset();  // stops the helper
        ProcessOutcome outcome;
        outcome.kind = ProcessOutcome::Kind::GivenUp;
        return outcome;
      }
      continue;
    }
    char buffer[kMaxAnswerBytes];
    const ssize_t n = ::recv(helper.socket->Get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Gone in the middle of the page: this page has none, the next gets
      // a new helper.
      ProcessOutcome outcome = Ended(helper);
      slot.reset();
      return outcome;
    }
    answer.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = answer.find('\n');
    if (end == std::string::npos && answer.size() <= kMaxAnswerBytes) continue;
    // One line and nothing after it, or it is no answer of the helper's.
    const std::optional<int> status = AnswerStatus(answer);
    char more = 0;
    if (!status || ::recv(helper.socket->Get(), &more, 1, MSG_DONTWAIT | MSG_PEEK) > 0) {
      return Stopped(slot, ProcessOutcome::Kind::BadAnswer);
    }
    ProcessOutcome outcome;
    outcome.exitStatus = *status;
    return outcome;
  }
}

}  // namespace

std::optional<ProcessOutcome> SendToKeptHelper(const std::string& helperFile,
                                               const std::vector<std::string>& arguments) {
  std::optional<Helper>& slot = ThreadHelper();
  const std::optional<FileIdentity> file = IdentityOf(helperFile);
  EndStaleHelper(slot, file);
  const std::string request = Request(arguments);
  for (int tries = 0; tries < 2; ++tries) {
    if (!slot) {
      std::string why;
      if (!StartInSlot(slot, helperFile, why)) {
        ProcessOutcome outcome;
        outcome.kind = ProcessOutcome::Kind::CouldNotStart;
        outcome.startError = why;
        return outcome;
      }
      if (file) slot->file = *file;
    }
    if (SendAll(slot->socket->Get(), request)) return std::nullopt;
    // It went between pages before it could read this one: a new helper
    // takes the page.
    End(*slot);
    slot.reset();
  }
  ProcessOutcome outcome;
  outcome.kind = ProcessOutcome::Kind::CouldNotStart;
  outcome.startError = "the helper ended before it could read the page";
  return outcome;
}

void PrestartKeptHelper(const std::string& helperFile, int languageRow) {
  std::optional<Helper>& slot = ThreadHelper();
  const std::optional<FileIdentity> file = IdentityOf(helperFile);
  EndStaleHelper(slot, file);
  if (slot || !file) return;
  // One that cannot start is left for the first page to start and report.
  std::string why;
  if (StartInSlot(slot, helperFile, why, languageRow)) slot->file = *file;
}

ProcessOutcome AwaitKeptHelper() {
  std::optional<Helper>& slot = ThreadHelper();
  if (!slot || !slot->socket) {
    ProcessOutcome outcome;
    outcome.kind = ProcessOutcome::Kind::CouldNotStart;
    outcome.startError = "no page was handed to the helper";
    return outcome;
  }
  return Await(slot);
}

void DropKeptHelperPage() {
  std::optional<Helper>& slot = ThreadHelper();
  if (!slot || !slot->socket) return;
  pollfd ready{.fd = slot->socket->Get(), .events = POLLIN, .revents = 0};
  if (::poll(&ready, 1, 0) > 0) {
    // The answer has come (or the helper has gone): taken and dropped.
    (void)Await(slot);
    return;
  }
  slot->socket.reset();
  slot->process.Kill();
  slot.reset();
}

ProcessOutcome RunKeptHelper(const std::string& helperFile,
                             const std::vector<std::string>& arguments) {
  if (std::optional<ProcessOutcome> refused = SendToKeptHelper(helperFile, arguments)) {
    return *refused;
  }
  return AwaitKeptHelper();
}

void SetKeptHelperTimeLimit(std::chrono::milliseconds limit) {
  PageLimit() = {.due = std::chrono::steady_clock::now() + limit, .limit = limit};
}

void ClearKeptHelperTimeLimit() { PageLimit() = {}; }

void ReleaseKeptHelper() {
  std::optional<Helper>& slot = ThreadHelper();
  if (!slot) return;
  End(*slot);
  slot.reset();
}

int KeptHelperPid() {
  const std::optional<Helper>& slot = ThreadHelper();
  return slot && slot->process.Running() ? static_cast<int>(slot->process.Pid()) : -1;
}

}  // namespace pixdoc::ocr
