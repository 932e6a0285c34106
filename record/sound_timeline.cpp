#include "sound_timeline.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovek::record {

namespace {

// Buffers whose errors are weighed: the median of the last five ignores a
// stamp or two gone astray, and follows a step (a stall of the graph) after
// three buffers, 15 to 60 ms.
constexpr std::size_t kWeighed = 5;

}  // namespace

SoundTimeline::SoundTimeline(int rate, int channels, int sources)
    : rate_(rate), channels_(channels), sources_(static_cast<std::size_t>(sources)) {}

void SoundTimeline::go(std::int64_t hostUs) { goUs_ = hostUs; }

void SoundTimeline::pause(std::int64_t hostUs) {
  if (cuts_.empty() || cuts_.back().untilUs) cuts_.push_back({hostUs, std::nullopt});
}

void SoundTimeline::resume(std::int64_t hostUs) {
  // As the helper does: a resume before the pause point resumes there.
  if (!cuts_.empty() && !cuts_.back().untilUs) cuts_.back().untilUs = std::max(hostUs, cuts_.back().fromUs);
}

void SoundTimeline::stop(std::int64_t hostUs) { pause(hostUs); }

std::optional<std::int64_t> SoundTimeline::streamSampleAt(double hostUs) const {
  if (!goUs_ || hostUs < static_cast<double>(*goUs_)) return std::nullopt;
  double removed = 0;
  for (const Cut& cut : cuts_) {
    if (hostUs < static_cast<double>(cut.fromUs)) break;
    if (!cut.untilUs || hostUs < static_cast<double>(*cut.untilUs)) return std::nullopt;
    removed += static_cast<double>(*cut.untilUs - cut.fromUs);
  }
  return std::llround((hostUs - static_cast<double>(*goUs_) - removed) * rate_ / 1e6);
}

std::int64_t SoundTimeline::settledSample(double hostUs) const {
  if (!goUs_ || hostUs < static_cast<double>(*goUs_)) return 0;
  double removed = 0;
  for (const Cut& cut : cuts_) {
    if (hostUs < static_cast<double>(cut.fromUs)) break;
    if (!cut.untilUs || hostUs < static_cast<double>(*cut.untilUs)) {
      hostUs = static_cast<double>(cut.fromUs);
      break;
    }
    removed += static_cast<double>(*cut.untilUs - cut.fromUs);
  }
  return std::llround((hostUs - static_cast<double>(*goUs_) - removed) * rate_ / 1e6);
}

void SoundTimeline::keepInPlace(Source& source, std::int64_t expected) {
  const std::int64_t error = expected - *source.next;
  // A long stall or a jump of the source's clock: no need to weigh it.
  if (std::abs(error) > rate_ / 10) {
    source.next = expected;
    source.errors.clear();
    source.skip = 0;
    ++corrections_;
    return;
  }
  source.errors.push_back(error);
  if (source.errors.size() > kWeighed) source.errors.pop_front();
  if (source.errors.size() < kWeighed) return;
  std::vector<std::int64_t> sorted(source.errors.begin(), source.errors.end());
  std::nth_element(sorted.begin(), sorted.begin() + kWeighed / 2, sorted.end());
  const std::int64_t shift = sorted[kWeighed / 2];
  // 5 ms: a quarter of an AAC frame, above the stamps' usual jitter.
  if (std::abs(shift) <= rate_ / 200) return;
  if (shift > 0) {
    *source.next += shift;  // the source ran slow: a gap of silence
  } else {
    source.skip = -shift;  // it ran fast: drop what it is ahead by
  }
  source.errors.clear();
  ++corrections_;
}

void SoundTimeline::add(int index, double firstHostUs, const float* samples, std::int64_t frames) {
  Source& source = sources_.at(static_cast<std::size_t>(index));
  bool checked = false;
  for (std::int64_t i = 0; i < frames; ++i) {
    const auto expected = streamSampleAt(firstHostUs + static_cast<double>(i) * 1e6 / rate_);
    if (!expected) {
      // Cut out; after the cut the source starts afresh at its place.
      source = Source{};
      continue;
    }
    if (!source.next) {
      source.next = *expected;
    } else if (!checked) {
      keepInPlace(source, *expected);
    }
    checked = true;
    if (source.skip > 0) {
      --source.skip;
      continue;
    }
    place((*source.next)++, samples + i * channels_);
  }
}

void SoundTimeline::place(std::int64_t at, const float* frame) {
  // Too late for a place already handed out, or too far ahead to be true.
  if (at < emitted_ || at - emitted_ > std::int64_t{rate_} * 20) return;
  const auto index = static_cast<std::size_t>((at - emitted_) * channels_);
  if (pending_.size() < index + static_cast<std::size_t>(channels_)) pending_.resize(index + static_cast<std::size_t>(channels_), 0.0f);
  for (int c = 0; c < channels_; ++c) pending_[index + static_cast<std::size_t>(c)] += frame[c];
}

std::vector<float> SoundTimeline::take(std::int64_t nowHostUs) {
  return takeUntil(settledSample(static_cast<double>(nowHostUs - kSettleUs)));
}

std::vector<float> SoundTimeline::takeUntil(std::int64_t endSample) {
  if (endSample <= emitted_) return {};
  std::vector<float> out(static_cast<std::size_t>((endSample - emitted_) * channels_), 0.0f);
  const std::size_t have = std::min(out.size(), pending_.size());
  std::copy_n(pending_.begin(), have, out.begin());
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(have));
  emitted_ = endSample;
  return out;
}

}  // namespace tovek::record
