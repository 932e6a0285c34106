// The rate ceiling kept picture by picture: before each picture it gives the
// level to code it at (x264's rate factor, or a quantiser), after it learns
// what the picture cost. A leaky bucket of one keyframe interval and the
// content's recent cost per interval set the level: the base while the
// ceiling leaves room, higher where the content's cost at the base passes
// the ceiling, so that the rate fits over a second or two rather than in
// every picture, and finer where the content costs far less than the
// ceiling allows. Held to the ceiling picture by picture instead (x264's
// buffer alone), screens of dense text came out at 12 to 20 dB: every large
// picture (a keyframe, a jump to another screen) was coarsened to fit, and
// the pictures after it spent the ceiling refining it.
#pragma once

#include <cstdint>

namespace tovek {

// Levels finer than the pictures around it that x264's I/P ratio of 1.4
// codes a keyframe at under its own control; with constant quantisers the
// RateController gives keyframes as much.
constexpr int kKeyframeFiner = 3;

// How the encoder is told what to spend on a picture.
enum class RateMode {
  rateFactor,         // x264's constant-quality control at the level given
  constantQuantiser,  // the level is the picture's quantiser
};

class RateController {
 public:
  // `base`: the level while the ceiling leaves room; `finest`: the finest
  // level, where it leaves much room; `intervalBits`: what the ceiling
  // allows per frame interval; `bufferBits`: how far the stream may run
  // ahead of it (one keyframe interval's worth).
  RateController(int base, int finest, std::int64_t intervalBits, std::int64_t bufferBits);

  // The level for the next picture, `intervals` after the one before.
  int level(RateMode mode, bool keyframe, int intervals) const;
  // After it is encoded at `level` into `bits`; `keyframe` says whether it
  // came out one, asked for or where x264 cut to another scene.
  void observe(RateMode mode, bool keyframe, int intervals, int level, std::int64_t bits);
  // Whether the content's recent cost at the base passes the ceiling: then
  // only coarser pictures keep to it. A large keyframe coded with constant
  // quantisers alone does not make it so; the pictures after it pay for it.
  bool overCeiling() const;
  // The bucket's level as a share of its size.
  double fill() const;

 private:
  std::int64_t drained(int intervals) const;
  int keyframeQuantiser(double owed) const;
  // roomCost_, the stream's opening keyframe spread over the keyframe
  // interval it opened.
  double longCost() const;

  int base_;
  int finest_;
  std::int64_t intervalBits_;
  std::int64_t bufferBits_;
  std::int64_t owed_;        // bits sent beyond what the ceiling has allowed so far
  double intervalCost_ = 0;  // recent pictures' bits per interval at the base; 0 unknown
  double keyframeBits_ = 0;  // recent constant-quantiser keyframes' bits at their base; 0 unknown
  double roomCost_ = 0;      // the content's bits per interval at the base over several seconds, keyframes included
  std::int64_t roomFollowed_ = 0;  // intervals roomCost_ has followed
  int observed_ = 0;         // pictures observed, counted up to two
  double openingBits_ = 0;   // the opening keyframe's at the base
  int openingIntervals_ = 0; // and the intervals it came after
  int lastLevel_;            // of the last picture that was not such a keyframe
};

}  // namespace tovek
