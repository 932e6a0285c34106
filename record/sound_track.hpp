// The take's sound track: PipeWire's buffers placed on the video's timeline,
// encoded to AAC and written beside the video. Whatever goes wrong with the
// sound is told in one line and the video goes on: without a sound track when
// capture cannot start, with silence where a device went quiet or away.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "aac_encoder.hpp"
#include "pipewire_sound.hpp"
#include "sound_timeline.hpp"
#include "tovek/client/take_recorder.hpp"

namespace tovek::record {

class SoundTrack {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kChannels = 2;
  static constexpr std::int64_t kBitrate = 128'000;
  // A source silent this long is told about once.
  static constexpr std::int64_t kSilentUs = 2'000'000;

  using Say = std::function<void(const std::string&)>;

  // Starts capturing `sources`; nothing when they cannot be captured at all
  // (`say` has been told why).
  static std::unique_ptr<SoundTrack> start(const std::vector<SoundSource>& sources, const Say& say);

  client::AudioTrack track() const { return encoder_.track(); }

  void go(std::int64_t hostUs);
  void pause(std::int64_t hostUs);
  void resume(std::int64_t hostUs);
  void stop(std::int64_t hostUs);

  // Encodes and writes the sound settled by `nowHostUs`; notes sources that
  // fell silent.
  void pump(std::int64_t nowHostUs, client::TakeRecorder& recorder);
  // Ends the track at stream time `endUs`, as the video ends; later calls do
  // nothing.
  void finish(std::int64_t endUs, client::TakeRecorder& recorder);

  SoundTrack(const std::vector<SoundSource>& sources, Say say);

 private:
  void add(int index, double firstHostUs, const float* samples, std::int64_t frames);
  void noteSilence(std::int64_t nowHostUs);
  void write(const std::vector<float>& samples, client::TakeRecorder& recorder);
  void fail(const std::string& why);

  std::vector<SoundSource> sources_;
  Say say_;
  AacEncoder encoder_{kRate, kChannels, kBitrate};

  std::mutex timelineMutex_;  // between PipeWire's thread and the recorder's
  SoundTimeline timeline_;
  std::optional<std::int64_t> goUs_;
  std::vector<std::optional<std::int64_t>> lastBufferUs_;
  std::vector<bool> toldSilent_;

  std::mutex encoderMutex_;  // pump() and finish() come from two threads
  bool finished_ = false;
  bool failed_ = false;

  std::unique_ptr<PipeWireSound> capture_;  // last: stopped before the rest goes
};

}  // namespace tovek::record
