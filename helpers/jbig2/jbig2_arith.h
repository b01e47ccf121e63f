// The MQ arithmetic encoder of T.88 Annex E and the integer encoders of
// Annex A.2/A.3 that symbol dictionaries and text regions are built from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixdoc::jbig2 {

// One adaptive context: probability state index (bits 1..6) and MPS (bit 0).
// Zero is the state every context starts in.
using ArithContext = uint8_t;

class MqEncoder {
 public:
  MqEncoder();

  void Encode(ArithContext& cx, int bit);

  // Terminates the code stream (FLUSH with the 0xFF 0xAC end marker) and
  // hands over the bytes; the encoder is ready for a new stream afterwards.
  std::vector<uint8_t> Finish();

  std::size_t BytesSoFar() const { return out_.size(); }

 private:
  void Reset();
  void RenormE();
  void ByteOut();
  void Emit(uint8_t b);

  uint32_t a_ = 0;
  uint32_t c_ = 0;
  int ct_ = 0;
  // B of the standard: the byte still open to a carry. has_b_ is false
  // before the first byte (the standard's dummy byte before the stream).
  uint32_t b_ = 0;
  bool has_b_ = false;
  std::vector<uint8_t> out_;
};

// Contexts of one integer type (IADH, IADW, IADT, IAFS, ...), 9-bit PREV.
struct IntegerContexts {
  ArithContext cx[512] = {};
};

// Encodes a value in the integer encoding of Annex A.2; |value| < 2^31.
void EncodeInteger(MqEncoder& mq, IntegerContexts& ctx, int32_t value);
// Encodes the out-of-band value of Annex A.2.
void EncodeOob(MqEncoder& mq, IntegerContexts& ctx);

// The symbol ID encoder (IAID, Annex A.3) for code length len.
class SymbolIdContexts {
 public:
  explicit SymbolIdContexts(int len) : len_(len), cx_(std::size_t{1} << (len + 1), 0) {}
  void Encode(MqEncoder& mq, uint32_t id);

 private:
  int len_;
  std::vector<ArithContext> cx_;
};

}  // namespace pixdoc::jbig2
