// The take's sound as plain arithmetic, apart from any sound server: each
// source's buffers placed on the video's stream time by the host time of
// their first sample, cut where the video is cut (pauses, the stop), mixed,
// and handed out in order. A source whose clock runs apart from the host's is
// pulled back once the gap passes a few milliseconds, so the error never
// grows; a source that falls silent or goes away leaves silence.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace tovek::record {

class SoundTimeline {
 public:
  // Samples that come later than this after their host time are dropped:
  // take() has handed out their place already.
  static constexpr std::int64_t kSettleUs = 300'000;

  SoundTimeline(int rate, int channels, int sources);

  // The same host stamps the recorder sends the capture helper.
  void go(std::int64_t hostUs);
  void pause(std::int64_t hostUs);
  void resume(std::int64_t hostUs);
  // Nothing after it belongs to the take.
  void stop(std::int64_t hostUs);

  // `frames` interleaved frames of `source`, the first captured at
  // `firstHostUs`.
  void add(int source, double firstHostUs, const float* samples, std::int64_t frames);
  // The mix from where the last call ended up to the stream time of
  // `nowHostUs` less kSettleUs.
  std::vector<float> take(std::int64_t nowHostUs);
  // The mix up to stream sample `endSample`, silence where nothing came.
  std::vector<float> takeUntil(std::int64_t endSample);

  // Stream sample at host time `hostUs`; nothing before "go" or inside a cut.
  std::optional<std::int64_t> streamSampleAt(double hostUs) const;
  // How often a source was moved back into place (drift or a stall).
  std::int64_t corrections() const { return corrections_; }
  std::int64_t handedOut() const { return emitted_; }

 private:
  struct Cut {
    std::int64_t fromUs;
    std::optional<std::int64_t> untilUs;  // open while paused or after stop
  };
  struct Source {
    std::optional<std::int64_t> next;  // where its next sample goes
    std::deque<std::int64_t> errors;   // the last buffers': where they should go less where they went
    std::int64_t skip = 0;             // samples to drop to catch up
  };

  // Stream sample at `hostUs`, held at a cut's start inside it and 0 before "go".
  std::int64_t settledSample(double hostUs) const;
  // Moves `source` back into place when its samples drifted from `expected`.
  void keepInPlace(Source& source, std::int64_t expected);
  void place(std::int64_t at, const float* frame);

  int rate_;
  int channels_;
  std::vector<Source> sources_;
  std::optional<std::int64_t> goUs_;
  std::vector<Cut> cuts_;
  std::deque<float> pending_;  // mixed frames from emitted_ on
  std::int64_t emitted_ = 0;
  std::int64_t corrections_ = 0;
};

}  // namespace tovek::record
