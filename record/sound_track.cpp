/*
 * Carries sound from the capture callback to the take's recorder in two stages, each under its own
 * mutex. Buffers and the go, pause, resume and stop stamps meet in the timeline under
 * timelineMutex_; pump() and finish() take mixed samples out of it, let that lock go, then encode
 * and write under encoderMutex_. go() has to come first, since the timeline drops buffers while it
 * has no start. An encoding or writing error ends the sound alone: it is told once and later
 * samples are discarded.
 */
#include "sound_track.hpp"

#include <cmath>

namespace tovek::record {

std::unique_ptr<SoundTrack> SoundTrack::start(const std::vector<SoundSource>& sources, const Say& say) {
  if (sources.empty()) return nullptr;
  try {
    return std::make_unique<SoundTrack>(sources, say);
  } catch (const std::exception& error) {
    say(std::string(error.what()) + "; recording without sound");
    return nullptr;
  }
}

SoundTrack::SoundTrack(const std::vector<SoundSource>& sources, Say say)
    : sources_(sources),
      say_(std::move(say)),
      timeline_(kRate, kChannels, static_cast<int>(sources.size())),
      lastBufferUs_(sources.size()),
      toldSilent_(sources.size(), false) {
  // Made in the body, once the other members stand, because the callback reaches the timeline and
  // lastBufferUs_ from PipeWire's thread.
  capture_ = std::make_unique<PipeWireSound>(
      sources, kRate, kChannels,
      [this](int index, double firstHostUs, const float* samples, std::int64_t frames) {
        add(index, firstHostUs, samples, frames);
      },
      say_);
}

void SoundTrack::add(int index, double firstHostUs, const float* samples, std::int64_t frames) {
  std::lock_guard lock(timelineMutex_);
  timeline_.add(index, firstHostUs, samples, frames);
  lastBufferUs_[static_cast<std::size_t>(index)] = std::llround(firstHostUs);
}

void SoundTrack::go(std::int64_t hostUs) {
  std::lock_guard lock(timelineMutex_);
  timeline_.go(hostUs);
  goUs_ = hostUs;
}

void SoundTrack::pause(std::int64_t hostUs) {
  std::lock_guard lock(timelineMutex_);
  timeline_.pause(hostUs);
}

void SoundTrack::resume(std::int64_t hostUs) {
  std::lock_guard lock(timelineMutex_);
  timeline_.resume(hostUs);
}

void SoundTrack::stop(std::int64_t hostUs) {
  std::lock_guard lock(timelineMutex_);
  timeline_.stop(hostUs);
}

// Runs with timelineMutex_ held by pump(). A source that has sent nothing is timed from "go": with
// go at 10,000,000 us it is reported from 12,000,000 on, and toldSilent_ keeps it to one report.
void SoundTrack::noteSilence(std::int64_t nowHostUs) {
  if (!goUs_) return;
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    const std::int64_t since = lastBufferUs_[i].value_or(*goUs_);
    if (toldSilent_[i] || nowHostUs - since < kSilentUs || capture_->failed(static_cast<int>(i))) continue;
    toldSilent_[i] = true;
    say_(lastBufferUs_[i] ? describe(sources_[i]) + " stopped for 2 s (its device went away?); the video goes on"
                          : "no device for " + describe(sources_[i]) + "; the video goes on without it");
  }
}

void SoundTrack::pump(std::int64_t nowHostUs, client::TakeRecorder& recorder) {
  std::vector<float> samples;
  {
    std::lock_guard lock(timelineMutex_);
    noteSilence(nowHostUs);
    samples = timeline_.take(nowHostUs);
  }
  std::lock_guard lock(encoderMutex_);
  if (!finished_) write(samples, recorder);
}

void SoundTrack::finish(std::int64_t endUs, client::TakeRecorder& recorder) {
  // 1,500,000 us at 48 kHz is sample 72,000; takeUntil() fills with silence up to there.
  const std::int64_t endSample = std::llround(static_cast<double>(endUs) * kRate / 1e6);
  std::vector<float> samples;
  {
    std::lock_guard lock(timelineMutex_);
    samples = timeline_.takeUntil(endSample);
  }
  std::lock_guard lock(encoderMutex_);
  if (finished_) return;
  // A pump() that gets the lock after this writes nothing, so no packet follows the encoder's last
  // ones.
  finished_ = true;
  write(samples, recorder);
  if (failed_) return;
  try {
    encoder_.finish(endSample, [&recorder](const SoundPacket& packet) {
      recorder.writeAudio(packet.ptsSamples, packet.durationSamples, packet.bytes);
    });
  } catch (const std::exception& error) {
    fail(error.what());
  }
}

void SoundTrack::write(const std::vector<float>& samples, client::TakeRecorder& recorder) {
  if (failed_ || samples.empty()) return;
  try {
    encoder_.encode(samples, [&recorder](const SoundPacket& packet) {
      recorder.writeAudio(packet.ptsSamples, packet.durationSamples, packet.bytes);
    });
  } catch (const std::exception& error) {
    fail(error.what());
  }
}

void SoundTrack::fail(const std::string& why) {
  failed_ = true;
  say_("the sound track stops here (" + why + "); the video goes on");
}

}  // namespace tovek::record
