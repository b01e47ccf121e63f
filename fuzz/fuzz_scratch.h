// A private folder on tmpfs for the files a fuzz target hands to the code
// under test, which reads paths rather than buffers. Each input replaces the
// previous file of the same name; the folder goes when the process ends
// normally (libFuzzer exits through exit()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pixdoc::fuzz {

class FuzzScratch {
 public:
  FuzzScratch();
  ~FuzzScratch();
  FuzzScratch(const FuzzScratch&) = delete;
  FuzzScratch& operator=(const FuzzScratch&) = delete;

  // The path of `name` inside the folder (nothing is created).
  [[nodiscard]] std::string Path(const std::string& name) const;

  // Writes the bytes as file `name` and returns its path. Aborts when the
  // file cannot be written: the run would otherwise test nothing.
  [[nodiscard]] std::string Write(const std::string& name, const std::uint8_t* data,
                                  std::size_t size) const;

  // Removes file `name` if present.
  void Remove(const std::string& name) const;

 private:
  std::string folder_;
};

// The one scratch folder of the process.
FuzzScratch& Scratch();

}  // namespace pixdoc::fuzz
