#include "platform/encoder_control/scene_cuts.hpp"

namespace tovek {

namespace {

// Flat animation's cuts measured about once the predicted pictures.
constexpr double kCutOverPredicted = 2;
constexpr double kSmoothing = 1.0 / 8;

}  // namespace

void SceneCuts::observe(bool asked, bool keyframe, std::int64_t bits) {
  const auto size = static_cast<double>(bits);
  if (asked) {
    held_ = false;
  } else if (keyframe) {
    if (predictedBits_ > 0 && size < kCutOverPredicted * predictedBits_) held_ = true;
  } else {
    predictedBits_ = predictedBits_ <= 0 ? size : predictedBits_ + kSmoothing * (size - predictedBits_);
  }
}

}  // namespace tovek
