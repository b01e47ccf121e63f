#include "helpers/qhocr/serve_pages.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "helpers/qhocr/helper_arguments.h"
#include "helpers/qhocr/helper_run.h"
#include "platform/ocrengine/kept_engine.h"
#include "platform/ocrengine/tess_api.h"
#include "src/ocr/page/recognizer.h"
#include "src/ocr/helper/helper_serving.h"

namespace pixdoc::qhocr {
namespace {

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The answers get a descriptor of their own; standard output then leads
// nowhere, so that nothing the libraries print can pass for an answer.
int TakeAnswerChannel() {
  const int answers = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (answers < 0) return -1;
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0) {
    ::dup2(nowhere, STDOUT_FILENO);
    ::close(nowhere);
  }
  return answers;
}

// Handles one request of nine fields; false when the answer cannot go out.
bool Answer(const char* program, const std::vector<std::string>& fields, int answers) {
  std::vector<const char*> argv{program};
  for (const std::string& field : fields) argv.push_back(field.c_str());
  argv.push_back(nullptr);
  const int status = RunHelper(static_cast<int>(argv.size()) - 1, argv.data());
  return WriteAll(answers, std::to_string(status) + "\n");
}

}  // namespace

int ServePages(const char* program, const char* preloadLanguage) noexcept {
  try {
    // A helper whose run has gone (ended, killed for taking too long) goes
    // with it, whatever page it is reading.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) return 2;
    ::signal(SIGPIPE, SIG_IGN);
    const int answers = TakeAnswerChannel();
    if (answers < 0) return 2;
    ocrengine::KeepEngineLoaded(true);
    int row = 0;
    if (preloadLanguage != nullptr && ParseLanguage(preloadLanguage, row)) {
      try {
        ocrengine::KeptEngine().LoadLanguage(ocr::OcrLanguageId(row));
      } catch (const std::exception&) {
        // The first page of that language reports it.
      }
    }

    std::vector<std::string> fields;
    std::string field;
    std::size_t requestBytes = 0;
    char buffer[4096];
    while (true) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return 2;
      if (n == 0) return fields.empty() && field.empty() ? 0 : 2;
      for (ssize_t i = 0; i < n; ++i) {
        if (++requestBytes > ocr::kMaxHelperRequestBytes) return 2;
        if (buffer[i] != '\0') {
          field.push_back(buffer[i]);
          continue;
        }
        fields.push_back(std::move(field));
        field.clear();
        if (static_cast<int>(fields.size()) < ocr::kHelperRequestFields) continue;
        if (!Answer(program, fields, answers)) return 2;
        fields.clear();
        requestBytes = 0;
      }
    }
  } catch (...) {
    std::fputs("qhocr: unexpected failure\n", stderr);
    return 2;
  }
}

}  // namespace pixdoc::qhocr
