/*
 * Implements the MQ arithmetic coder and the integer and symbol-ID encoders that feed it. Encode
 * shrinks the interval A and adds to the code register C for each bit, and updates the caller's
 * context byte in place. RenormE doubles A and C until bit 0x8000 of A is set, and calls ByteOut
 * whenever the counter ct_ runs out. ByteOut keeps the newest byte open in b_ so that a later
 * carry can still raise it, and Emit only writes the byte held before. Finish flushes, appends the
 * end marker and resets, so one encoder can serve one stream after another.
 */
#include "helpers/jbig2/jbig2_arith.h"

namespace pixdoc::jbig2 {
namespace {

// One row of the probability table: the LPS interval size, the next state after an MPS or an LPS,
// and whether an LPS flips the MPS sense.
struct QeEntry {
  uint16_t qe;
  uint8_t nmps;
  uint8_t nlps;
  uint8_t sw;
};

// Table E.1.
constexpr QeEntry kQe[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

}  // namespace

MqEncoder::MqEncoder() { Reset(); }

// A starts at 0x8000, and ct_ at 12 lets C take twelve shifts before the first ByteOut.
void MqEncoder::Reset() {
  a_ = 0x8000;
  c_ = 0;
  ct_ = 12;
  b_ = 0;
  has_b_ = false;
  out_.clear();
}

// Writes the byte held before and keeps b open to a carry; the first call writes nothing.
void MqEncoder::Emit(uint8_t b) {
  if (has_b_) out_.push_back(static_cast<uint8_t>(b_));
  b_ = b;
  has_b_ = true;
}

void MqEncoder::Encode(ArithContext& cx, int bit) {
  // The context packs the state index above bit 0 and the MPS in bit 0; for example, cx = 5 is
  // state 2 with MPS 1.
  const int index = cx >> 1;
  const int mps = cx & 1;
  const QeEntry& e = kQe[index];
  const uint32_t qe = e.qe;
  a_ -= qe;
  if (bit == mps) {
    // A is still at least 0x8000, so no renormalisation is needed and the state stays the same;
    // the MPS takes the upper part by adding Qe to C.
    if (a_ & 0x8000) {
      c_ += qe;
      return;
    }
    // Conditional exchange: when the reduced A falls below Qe, the MPS gets the larger, Qe-sized
    // part.
    if (a_ < qe) {
      a_ = qe;
    } else {
      c_ += qe;
    }
    cx = static_cast<ArithContext>((e.nmps << 1) | mps);
  } else {
    if (a_ < qe) {
      c_ += qe;
    } else {
      a_ = qe;
    }
    // When sw is set, an LPS also swaps which symbol is the MPS in the stored context.
    cx = static_cast<ArithContext>((e.nlps << 1) | (e.sw ? 1 - mps : mps));
  }
  RenormE();
}

void MqEncoder::RenormE() {
  do {
    a_ <<= 1;
    c_ <<= 1;
    if (--ct_ == 0) ByteOut();
  } while ((a_ & 0x8000) == 0);
}

void MqEncoder::ByteOut() {
  if (has_b_ && b_ == 0xFF) {
    // The held byte is 0xFF, so only seven bits go out (shift 20, not 19), leaving room for a
    // carry bit in the next byte.
    Emit(static_cast<uint8_t>(c_ >> 20));
    c_ &= 0xFFFFF;
    ct_ = 7;
    return;
  }
  // Bit 27 is clear, so there is no carry and eight bits go out.
  if (c_ < 0x8000000) {
    Emit(static_cast<uint8_t>(c_ >> 19));
    c_ &= 0x7FFFF;
    ct_ = 8;
    return;
  }
  // The carry propagates into the open byte; it cannot reach the dummy byte
  // before the stream because C starts far below the carry bit.
  ++b_;
  // The carry turned the open byte into 0xFF, so this byte takes seven bits as above.
  if (b_ == 0xFF) {
    c_ &= 0x7FFFFFF;
    Emit(static_cast<uint8_t>(c_ >> 20));
    c_ &= 0xFFFFF;
    ct_ = 7;
  } else {
    Emit(static_cast<uint8_t>(c_ >> 19));
    c_ &= 0x7FFFF;
    ct_ = 8;
  }
}

std::vector<uint8_t> MqEncoder::Finish() {
  // SETBITS: the value in [C, C + A) with the most trailing one bits.
  const uint32_t tempc = c_ + a_;
  // Setting the low 16 bits, and backing off by 0x8000 when that reaches C + A, keeps the final
  // value inside the interval.
  c_ |= 0xFFFF;
  if (c_ >= tempc) c_ -= 0x8000;
  c_ <<= ct_;
  ByteOut();
  c_ <<= ct_;
  ByteOut();
  // A held 0xFF doubles as the marker's first byte.
  if (!(has_b_ && b_ == 0xFF)) Emit(0xFF);
  Emit(0xAC);
  // Emit only writes earlier bytes, so the last one is pushed directly.
  out_.push_back(static_cast<uint8_t>(b_));
  std::vector<uint8_t> bytes = std::move(out_);
  Reset();
  return bytes;
}

namespace {

class PrevBits {
 public:
  PrevBits(MqEncoder& mq, IntegerContexts& ctx) : mq_(mq), ctx_(ctx) {}
  void Bit(int b) {
    mq_.Encode(ctx_.cx[prev_], b);
    // PREV starts at 1 and shifts in each bit; from 256 on it keeps 8 low bits with bit 8 set. For
    // example, 300 then bit 1 gives 601 & 511 | 256 = 345, so the index always stays below 512.
    prev_ = prev_ < 256 ? (prev_ << 1) | b : (((prev_ << 1) | b) & 511) | 256;
  }
  void Bits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) Bit((v >> i) & 1);
  }

 private:
  MqEncoder& mq_;
  IntegerContexts& ctx_;
  int prev_ = 1;
};

}  // namespace

void EncodeInteger(MqEncoder& mq, IntegerContexts& ctx, int32_t value) {
  PrevBits p(mq, ctx);
  // Negating in 64 bits keeps the negation itself from overflowing.
  const uint32_t mag = value < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(value))
                                 : static_cast<uint32_t>(value);
  // Sign bit first, then prefix and offset; for example, -7 gives sign 1, prefix 10 (since 7 is in
  // 4..19), then 7 - 4 = 3 as 0011.
  p.Bit(value < 0 ? 1 : 0);
  // Table A.1: prefix, value bits, offset.
  if (mag < 4) {
    p.Bit(0);
    p.Bits(mag, 2);
  } else if (mag < 20) {
    p.Bits(0b10, 2);
    p.Bits(mag - 4, 4);
  } else if (mag < 84) {
    p.Bits(0b110, 3);
    p.Bits(mag - 20, 6);
  } else if (mag < 340) {
    p.Bits(0b1110, 4);
    p.Bits(mag - 84, 8);
  } else if (mag < 4436) {
    p.Bits(0b11110, 5);
    p.Bits(mag - 340, 12);
  } else {
    p.Bits(0b11111, 5);
    p.Bits(mag - 4436, 32);
  }
}

void EncodeOob(MqEncoder& mq, IntegerContexts& ctx) {
  // Negative zero.
  PrevBits p(mq, ctx);
  // Sign 1 with magnitude 0: no ordinary value produces this, since zero is coded with sign 0.
  p.Bit(1);
  p.Bit(0);
  p.Bits(0, 2);
}

void SymbolIdContexts::Encode(MqEncoder& mq, uint32_t id) {
  // Bits go MSB first under contexts that start with a leading 1, so indexes stay below 2^(len_ +
  // 1), the size of cx_. For example, len 2 and id 2 use contexts 1 and then 3.
  uint32_t prev = 1;
  for (int i = len_ - 1; i >= 0; --i) {
    const int b = (id >> i) & 1;
    mq.Encode(cx_[prev], b);
    prev = (prev << 1) | b;
  }
}

}  // namespace pixdoc::jbig2
