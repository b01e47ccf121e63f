// The JBIG2 file organisation (T.88 Annex D.1, sequential) and the segment
// header and fixed-field formats of clause 7.
#pragma once

#include <cstdint>
#include <vector>

#include "helpers/jbig2/byte_writer.h"

namespace pixdoc::jbig2 {

enum class SegmentType : uint8_t {
  kSymbolDictionary = 0,
  kImmediateTextRegion = 6,
  kImmediateGenericRegion = 38,
  kPageInformation = 48,
  kEndOfPage = 49,
  kEndOfFile = 51,
};

// Region segment information field (7.4.1).
struct RegionInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t x = 0;
  uint32_t y = 0;
};

struct PageInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t x_resolution = 0;  // pixels per metre, 0 when unknown
  uint32_t y_resolution = 0;
  bool lossless = true;
};

// Builds one file: header for a single page with sequential organisation,
// then segments numbered from 0 in the order they are added.
class FileWriter {
 public:
  FileWriter();

  // Returns the segment number.
  uint32_t AddSegment(SegmentType type, const std::vector<uint32_t>& referred,
                      uint32_t page, const std::vector<uint8_t>& data);

  uint32_t AddPageInformation(const PageInfo& info);
  uint32_t AddEndOfPage(uint32_t page);
  uint32_t AddEndOfFile();

  std::vector<uint8_t> Take() { return out_.Take(); }

 private:
  ByteWriter out_;
  uint32_t next_number_ = 0;
};

void WriteRegionInfo(ByteWriter& out, const RegionInfo& region, int combination_operator = 0);

}  // namespace pixdoc::jbig2
