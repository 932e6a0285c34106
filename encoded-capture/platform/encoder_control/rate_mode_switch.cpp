/*
 * Each mode is left on a signal of its own and ignores the other flag; wanted() only reports the
 * choice, and the mode stays until change() flips it.
 */
#include "platform/encoder_control/rate_mode_switch.hpp"

namespace tovek {

std::optional<RateMode> RateModeSwitch::wanted(bool overCeiling, bool busyFarUnder) const {
  if (mode_ == RateMode::constantQuantiser) {
    return overCeiling ? std::optional(RateMode::rateFactor) : std::nullopt;
  }
  return busyFarUnder ? std::optional(RateMode::constantQuantiser) : std::nullopt;
}

void RateModeSwitch::change() {
  mode_ = mode_ == RateMode::rateFactor ? RateMode::constantQuantiser : RateMode::rateFactor;
}

}  // namespace tovek
