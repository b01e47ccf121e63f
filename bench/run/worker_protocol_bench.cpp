// What handing one black-and-white page to a conversion worker costs beyond
// the conversion itself: the job line written to the worker's socket, read
// and parsed there, and the page's record (header, seven log lines) written
// back, read and parsed by the run. The worker side is a thread here that
// answers at once, so the figure is the protocol alone.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "src/run/image_record.h"
#include "src/run/workers/worker_protocol.h"

namespace {

pixdoc::ImageJob PageJob(int index) {
  return {.index = index,
          .sourcePath = "/archive/scans/2019/卷宗/page" + std::to_string(index) + ".tif",
          .outputPath = "/archive/pdf/2019/卷宗/page" + std::to_string(index) + ".pdf",
          .settings = {},
          .encoderPath = "/home/user/.local/share/qhsoft/jbig2/jbig2",
          .ocrHelperPath = ""};
}

pixdoc::ImageRecord PageRecord(const pixdoc::ImageJob& job) {
  pixdoc::ImageRecord record;
  record.index = job.index;
  record.outcome = pixdoc::ImageOutcome::Qualified;
  record.sourcePath = job.sourcePath;
  record.outputPath = job.outputPath;
  record.source = {48213, 1700000000123456789};
  record.lines = {"2019-03-04 09:05:07 " + std::to_string(job.index) + ".* * * * * * * * * * ",
                  "原图像:" + job.sourcePath,
                  "    宽高:209.973333333333,297.010666666667mm dpi:300 黑白二值",
                  " 大小:48213",
                  "转换后:" + job.outputPath,
                  " 大小:23170",
                  "处理结果:合格",
                  "----------"};
  return record;
}

// One job there and one record back over a socket pair per iteration.
void BM_JobRoundTrip(benchmark::State& state) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  std::thread worker([fd = ends[1]] {
    pixdoc::LineReader reader;
    while (true) {
      std::optional<std::string> line = reader.NextLine();
      if (!line) {
        if (!reader.ReadFrom(fd)) return;
        continue;
      }
      const auto job = pixdoc::ParseJob(*line);
      if (!job || !pixdoc::WriteAll(fd, pixdoc::FormatReply({job->index, PageRecord(*job)}))) {
        return;
      }
    }
  });
  pixdoc::LineReader reader;
  int index = 0;
  for (auto _ : state) {
    if (!pixdoc::WriteAll(ends[0], pixdoc::FormatJob(PageJob(++index)))) break;
    std::optional<std::string> line;
    while (!(line = reader.NextLine())) {
      if (!reader.ReadFrom(ends[0])) break;
    }
    benchmark::DoNotOptimize(pixdoc::ParseReply(line.value_or("")));
  }
  ::shutdown(ends[0], SHUT_RDWR);
  worker.join();
  ::close(ends[0]);
  ::close(ends[1]);
}
BENCHMARK(BM_JobRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
