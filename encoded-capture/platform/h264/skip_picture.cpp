/*
 * Writes a P slice in which every macroblock is skipped, as one length-prefixed NAL unit.
 * skipPicture puts the slice header into an RbspWriter, then the skip flags through the arithmetic
 * coder or, without CABAC, a single run length, and last escapes the bytes behind the length. The
 * coder shares the header's writer, so byte alignment must come before its first bit and zero
 * padding after its flush.
 */
#include "platform/h264/skip_picture.hpp"

#include <algorithm>
#include <array>

#include "platform/h264/rbsp.hpp"

namespace tovek {

namespace {

// The arithmetic coder's tables (ITU-T H.264, 9.3.3.2.1.1 and 9.3.3.2.2).
constexpr std::uint8_t kRangeLps[64][4] = {
    {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205},
    {116, 142, 169, 195}, {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166},
    {95, 116, 137, 158},  {90, 110, 130, 150},  {85, 104, 123, 142},  {81, 99, 117, 135},
    {77, 94, 111, 128},   {73, 89, 105, 122},   {69, 85, 100, 116},   {66, 80, 95, 110},
    {62, 76, 90, 104},    {59, 72, 86, 99},     {56, 69, 81, 94},     {53, 65, 77, 89},
    {51, 62, 73, 85},     {48, 59, 69, 80},     {46, 56, 66, 76},     {43, 53, 63, 72},
    {41, 50, 59, 69},     {39, 48, 56, 65},     {37, 45, 54, 62},     {35, 43, 51, 59},
    {33, 41, 48, 56},     {32, 39, 46, 53},     {30, 37, 43, 50},     {29, 35, 41, 48},
    {27, 33, 39, 45},     {26, 31, 37, 43},     {24, 30, 35, 41},     {23, 28, 33, 39},
    {22, 27, 32, 37},     {21, 26, 30, 35},     {20, 24, 29, 33},     {19, 23, 27, 31},
    {18, 22, 26, 30},     {17, 21, 25, 28},     {16, 20, 23, 27},     {15, 19, 22, 25},
    {14, 18, 21, 24},     {14, 17, 20, 23},     {13, 16, 19, 22},     {12, 15, 18, 21},
    {12, 14, 17, 20},     {11, 14, 16, 19},     {11, 13, 15, 18},     {10, 12, 15, 17},
    {10, 12, 14, 16},     {9, 11, 13, 15},      {9, 11, 12, 14},      {8, 10, 12, 14},
    {8, 9, 11, 13},       {7, 9, 11, 12},       {7, 9, 10, 12},       {7, 8, 10, 11},
    {6, 8, 9, 11},        {6, 7, 9, 10},        {6, 7, 8, 9},         {2, 2, 2, 2}};
constexpr std::uint8_t kNextStateLps[64] = {
    0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12, 13, 13, 15, 15, 16, 16,
    18, 18, 19, 19, 21, 21, 22, 22, 23, 24, 24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30,
    31, 32, 32, 33, 33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};

// mb_skip_flag's context in P slices with cabac_init_idc 0 when neither
// neighbour is coded (ctxIdx 11, Table 9-13): every macroblock here.
constexpr int kSkipFlagM = 23;
constexpr int kSkipFlagN = 33;

// The encoding engine of 9.3.4, with the one context a skipped picture needs.
class ArithmeticWriter {
 public:
  // The start state follows from the slice's QP: at 26, (23 * 26 >> 4) + 33 is 70, which gives
  // state 6 with 1 as the likelier bin. The clamp to 1..126 keeps state_ within 0..62.
  ArithmeticWriter(RbspWriter& out, int sliceQp) : out_(out) {
    const int pre = std::clamp(((kSkipFlagM * std::clamp(sliceQp, 0, 51)) >> 4) + kSkipFlagN, 1, 126);
    state_ = pre <= 63 ? 63 - pre : pre - 64;
    mps_ = pre <= 63 ? 0 : 1;
  }

  // Narrows the interval to the part that stands for `bin`: the less likely value takes the upper
  // `lps` of the range, the likelier one the rest below. From state 6 and range 510, column 3
  // gives 175, so a likely bin leaves 335.
  void decision(int bin) {
    const int lps = kRangeLps[state_][(range_ >> 6) & 3];
    range_ -= lps;
    if (bin != mps_) {
      low_ += range_;
      range_ = lps;
      if (state_ == 0) mps_ = 1 - mps_;
      state_ = kNextStateLps[state_];
    } else {
      state_ = std::min(state_ + 1, 62);
    }
    renormalise();
  }

  // end_of_slice_flag; the last one also flushes, writing the stop bit.
  void terminate(bool last) {
    range_ -= 2;
    if (!last) {
      renormalise();
      return;
    }
    // A range of 2 forces seven doublings, which push the settled bits out of low_; of the three
    // bits written after them, the last is the stop bit.
    low_ += range_;
    range_ = 2;
    renormalise();
    put((low_ >> 9) & 1);
    out_.bits(((low_ >> 7) & 3) | 1, 2);
  }

 private:
  // Doubles the interval until range_ is at least 256 again. As range_ is below 256 here, a low_
  // under 256 keeps the whole interval under 512 and settles the bit as 0; from 512 up it is 1; in
  // between it stays open and is only counted.
  void renormalise() {
    while (range_ < 256) {
      if (low_ < 256) {
        put(0);
      } else if (low_ >= 512) {
        low_ -= 512;
        put(1);
      } else {
        low_ -= 256;
        ++outstanding_;
      }
      range_ <<= 1;
      low_ <<= 1;
    }
  }

  void put(std::uint32_t bit) {
    // The interval starts below 512 in a 10-bit register, so the first bit is a known 0 and is
    // dropped.
    if (first_) {
      first_ = false;
    } else {
      out_.bits(bit, 1);
    }
    // Open bits become the opposite of the bit that settles them: a 1 with two outstanding writes
    // 100.
    for (; outstanding_ > 0; --outstanding_) out_.bits(1 - bit, 1);
  }

  RbspWriter& out_;
  std::uint32_t low_ = 0;
  std::uint32_t range_ = 510;
  int outstanding_ = 0;
  bool first_ = true;
  int state_;
  int mps_;
};

constexpr std::uint8_t kReferenceSliceHeader = 0x41;  // nal_ref_idc 2, coded slice of a non-IDR picture
constexpr std::uint32_t kAllSlicesP = 5;

// A decoder finds fields by position alone, so each optional one must be written exactly when the
// SPS or PPS calls for it. No picture order or field flag appears, since streamParameters accepts
// only order type 2 and frames.
void writeHeader(const StreamParameters& stream, std::uint32_t frameNum, RbspWriter& bits) {
  bits.unsignedGolomb(0);  // first_mb_in_slice
  bits.unsignedGolomb(kAllSlicesP);
  bits.unsignedGolomb(stream.ppsId);
  bits.bits(frameNum & ((1u << stream.log2MaxFrameNum) - 1), stream.log2MaxFrameNum);
  if (stream.redundantPictureCount) bits.unsignedGolomb(0);
  bits.bits(1, 1);         // num_ref_idx_active_override_flag:
  bits.unsignedGolomb(0);  // one reference, the picture before
  bits.bits(0, 1);         // no reference list modification
  if (stream.weightedPrediction) {
    bits.unsignedGolomb(0);  // luma_log2_weight_denom
    if (stream.chroma) bits.unsignedGolomb(0);
    bits.bits(0, 1);  // default luma weight
    if (stream.chroma) bits.bits(0, 1);
  }
  bits.bits(0, 1);  // sliding-window reference marking
  if (stream.cabac) bits.unsignedGolomb(0);  // cabac_init_idc
  // A delta of 0 keeps the slice at initialQp, the QP the arithmetic coder is started with.
  bits.signedGolomb(0);                      // slice_qp_delta
  // Skipped macroblocks of one reference and motion have no edges to filter.
  if (stream.deblockingControl) bits.unsignedGolomb(1);
}

}  // namespace

std::vector<std::uint8_t> skipPicture(const StreamParameters& stream, std::uint32_t frameNum) {
  RbspWriter bits;
  writeHeader(stream, frameNum, bits);
  if (stream.cabac) {
    bits.align(1);  // cabac_alignment_one_bit
    ArithmeticWriter coder(bits, stream.initialQp);
    for (std::uint32_t mb = 0; mb < stream.macroblocks; ++mb) {
      coder.decision(1);  // mb_skip_flag
      coder.terminate(mb + 1 == stream.macroblocks);
    }
    bits.align(0);  // after the stop bit the flush wrote
  } else {
    bits.unsignedGolomb(stream.macroblocks);  // mb_skip_run
    bits.trailingBits();
  }
  std::vector<std::uint8_t> unit(4);
  unit.push_back(kReferenceSliceHeader);
  appendEscaped(bits.bytes(), unit);
  const std::size_t size = unit.size() - 4;
  // Big-endian, the prefix itself not counted: a size of 300 becomes 0, 0, 1, 44.
  for (int i = 0; i < 4; ++i) unit[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  return unit;
}

}  // namespace tovek
