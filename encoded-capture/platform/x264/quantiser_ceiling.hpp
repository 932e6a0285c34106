// The rate ceiling kept picture by picture for x264 in constant-quantiser
// mode. Under the ceiling every picture gets the constant quality's
// quantiser; over it, a leaky bucket of one keyframe interval raises the
// quantiser to where the content's recent cost per
// interval meets the ceiling. It holds one quantiser for pictures large and
// small, which keeps a pan's rare heavy pictures from swinging it, but x264's
// own control, which sizes each picture by its low-resolution cost, keeps
// scrolling text 2 dB sharper: this one keeps the rate only until that takes
// over (H264Encoder::quantisers).
#pragma once

#include <cstdint>

namespace tovek {

class QuantiserCeiling {
 public:
  // `base`: the P pictures' quantiser while the ceiling leaves room;
  // `intervalBits`: what the ceiling allows per frame interval; `bufferBits`:
  // how far the stream may run ahead of it (one keyframe interval's worth).
  QuantiserCeiling(int base, std::int64_t intervalBits, std::int64_t bufferBits);

  // The quantiser for the next picture, `intervals` after the one before.
  int quantiser(bool keyframe, int intervals) const;
  // After it is encoded into `bits`.
  void observe(bool keyframe, int intervals, int quantiser, std::int64_t bits);
  // Whether the content's recent cost at the constant quality passes the
  // ceiling: then only coarser pictures keep to it. A large keyframe alone
  // does not make it so; the pictures after it pay for it.
  bool overCeiling() const;
  // The bucket's level as a share of its size.
  double fill() const;

 private:
  std::int64_t drained(int intervals) const;

  int base_;
  std::int64_t intervalBits_;
  std::int64_t bufferBits_;
  std::int64_t owed_;        // bits sent beyond what the ceiling has allowed so far
  double intervalCost_ = 0;  // recent P pictures' bits per interval at the base quantiser; 0 unknown
  double keyframeBits_ = 0;  // recent keyframes' bits at their base quantiser; 0 unknown
  int lastQuantiser_;        // of the last P picture
};

}  // namespace tovek
