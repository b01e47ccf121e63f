// The version records (QhStoreFile.ini): the input is a record file as found
// on disk. Reading it must not fail in any other way than "cannot be read";
// writing a version over it must either refuse with pixdoc::Error or leave a
// record that reads back the version written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "src/store/version_record.h"
#include "src/util/error.h"

namespace {

// The sections the program keeps: one per stored helper.
constexpr const char* kSections[] = {"pdflib.so", "jbig2"};
constexpr const char* kWritten = "20240131";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string record = pixdoc::fuzz::Scratch().Write("QhStoreFile.ini", data, size);
  for (const char* section : kSections) {
    (void)pixdoc::ReadRecordedVersion(record, section);
  }
  try {
    pixdoc::WriteRecordedVersion(record, kSections[0], kWritten);
  } catch (const pixdoc::Error&) {
    return 0;
  }
  const std::optional<std::string> back = pixdoc::ReadRecordedVersion(record, kSections[0]);
  if (!back || *back != kWritten) {
    std::fprintf(stderr, "pixdoc fuzz: record reads back \"%s\" after writing \"%s\"\n",
                 back ? back->c_str() : "(unreadable)", kWritten);
    std::abort();
  }
  return 0;
}
