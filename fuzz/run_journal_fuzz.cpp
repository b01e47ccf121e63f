// A run's journal, and a shard's record file, which has its form: the input
// is the file as found in the output folder (or the run folder) when a run
// is resumed or a shard started again. Reading it must not fail in any other
// way than "cannot be read"; a journal that reads must take one more record
// and read back with it and with every record it held.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "src/run/run_journal.h"
#include "src/util/error.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "pixdoc fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = pixdoc::fuzz::Scratch().Write("journal", data, size);
  std::optional<pixdoc::JournalContents> contents;
  try {
    contents = pixdoc::ReadJournal(path);
  } catch (const pixdoc::Error&) {
    return 0;
  }
  if (!contents) Fail("a journal that is there reads as none");
  if (contents->intactBytes > size) Fail("more intact bytes than the file holds");
  for (const auto& [index, record] : contents->records) {
    if (index != record.index) Fail("a record filed under another index");
  }
  const pixdoc::ImageRecord added{.index = 0x7ffffff0,
                                  .outcome = pixdoc::ImageOutcome::Failed,
                                  .sourcePath = "/in/added\t.tif",
                                  .outputPath = "/out/added.pdf",
                                  .lines = {"added"}};
  {
    pixdoc::RunJournal journal(path, *contents);
    journal.Append(added);
  }
  const std::optional<pixdoc::JournalContents> back = pixdoc::ReadJournal(path);
  if (!back) Fail("the continued journal is gone");
  if (!pixdoc::JournalDifferences(back->header, contents->header).empty()) {
    Fail("the continued journal has another header");
  }
  if (back->records.size() != contents->records.size() + 1 ||
      back->records.count(added.index) == 0 || back->records.at(added.index).lines != added.lines) {
    Fail("the continued journal lost a record or the one appended");
  }
  return 0;
}
