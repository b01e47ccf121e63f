#include "src/run/workers/conversion_worker.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/imaging/codec_threads.h"
#include "platform/os/message_pump.h"
#include "src/image/convert_image.h"
#include "src/ocr/helper/kept_helper.h"
#include "src/run/image_job.h"
#include "src/run/workers/worker_protocol.h"
#include "src/settings/conversion_settings.h"
#include "src/util/process_lifecycle.h"
#include "src/util/temp_files.h"

namespace pixdoc {
namespace {

void OnEndingSignal(int) {
  const int savedErrno = errno;
  os::SetTerminating(true);
  errno = savedErrno;
}

void CatchEndingSignals() {
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  // A read or write cut short by the signal goes on: the job in hand still
  // ends with an answer.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Reads jobs and answers them until the run closes the socket.
int ServeJobs() {
  LineReader reader;
  while (true) {
    std::optional<std::string> line = reader.NextLine();
    if (!line) {
      if (!reader.ReadFrom(STDIN_FILENO)) return 0;
      continue;
    }
    const std::optional<ImageJob> job = ParseJob(*line);
    if (!job) return 2;
    std::optional<ImageRecord> record = ConvertImageJob(*job, ConvertImageToPdf);
    if (!WriteAll(STDOUT_FILENO, FormatReply({job->index, std::move(record)}))) return 2;
  }
}

}  // namespace

bool IsWorkerCommand(int argc, char** argv) { return argc >= 2 && argv[1] == kWorkerFlag; }

int RunConversionWorker(int argc, char** argv) {
  if (!IsWorkerCommand(argc, argv) || argc != 4 || argv[2][0] != '/') return 64;
  const std::optional<int> codecThreads = WholeNumber(argv[3]);
  if (!codecThreads || *codecThreads < 1 || *codecThreads > imaging::kMaxCodecThreads) return 64;
  imaging::SetCodecThreads(*codecThreads);
  CatchEndingSignals();
  // The run that started this worker; the worker dies with it, and puts no
  // PDF in place once it is gone.
  ServeRequester(::getppid());
  ProcessStart();
  SetTempFolder(argv[2]);
  const int status = ServeJobs();
  // The OCR helper kept for this worker's pages ends before its work
  // folder goes.
  ocr::ReleaseKeptHelper();
  ProcessEnd();
  return status;
}

}  // namespace pixdoc
