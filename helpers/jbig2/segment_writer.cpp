#include "helpers/jbig2/segment_writer.h"

#include <stdexcept>

namespace pixdoc::jbig2 {

FileWriter::FileWriter() {
  static constexpr uint8_t kId[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
  for (uint8_t b : kId) out_.U8(b);
  // Bit 0: sequential organisation; bit 1 clear: the number of pages follows.
  out_.U8(0x01);
  out_.U32(1);
}

uint32_t FileWriter::AddSegment(SegmentType type, const std::vector<uint32_t>& referred,
                                uint32_t page, const std::vector<uint8_t>& data) {
  if (referred.size() > 4) throw std::logic_error("short referred-to form holds at most 4");
  const uint32_t number = next_number_++;
  out_.U32(number);
  // Bit 6 clear: page association in one byte.
  out_.U8(static_cast<uint8_t>(type));
  // Count in the top three bits; retention bits all clear (nothing is kept
  // beyond this single page).
  out_.U8(static_cast<uint32_t>(referred.size()) << 5);
  for (uint32_t r : referred) {
    if (number <= 256) {
      out_.U8(r);
    } else if (number <= 65536) {
      out_.U16(r);
    } else {
      out_.U32(r);
    }
  }
  out_.U8(page);
  out_.U32(static_cast<uint32_t>(data.size()));
  out_.Append(data);
  return number;
}

uint32_t FileWriter::AddPageInformation(const PageInfo& info) {
  ByteWriter d;
  d.U32(info.width);
  d.U32(info.height);
  d.U32(info.x_resolution);
  d.U32(info.y_resolution);
  // Bit 0: eventually lossless. Default pixel white, combination operator OR.
  d.U8(info.lossless ? 0x01 : 0x00);
  d.U16(0);  // no striping
  return AddSegment(SegmentType::kPageInformation, {}, 1, d.Bytes());
}

uint32_t FileWriter::AddEndOfPage(uint32_t page) {
  return AddSegment(SegmentType::kEndOfPage, {}, page, {});
}

uint32_t FileWriter::AddEndOfFile() { return AddSegment(SegmentType::kEndOfFile, {}, 0, {}); }

void WriteRegionInfo(ByteWriter& out, const RegionInfo& region, int combination_operator) {
  out.U32(region.width);
  out.U32(region.height);
  out.U32(region.x);
  out.U32(region.y);
  out.U8(static_cast<uint32_t>(combination_operator) & 0x7);
}

}  // namespace pixdoc::jbig2
