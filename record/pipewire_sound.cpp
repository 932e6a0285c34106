/*
 * Captures sound through PipeWire and hands each buffer on with an estimate of when its first
 * frame was captured. The constructor builds loop, context, core connection and one stream per
 * source, and starts the loop's thread last. From then on PipeWire calls onProcess with sound and
 * onStateChanged or onCoreError with trouble, and these reach the owner's callbacks through
 * deliver and report. close undoes the set-up in reverse, after stopping the thread, and also
 * serves a set-up that failed halfway.
 */
#include "pipewire_sound.hpp"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/utils/hook.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "tovek/client/clock.hpp"

namespace tovek::record {

// PipeWire's callbacks get a pointer to this object and it holds the listener hook, so its address
// must not change while the stream exists. That is why streams_ holds unique_ptrs rather than the
// objects themselves.
struct PipeWireSound::Stream {
  PipeWireSound* owner = nullptr;
  int index = 0;
  SoundSource source{};
  int rate = 0;
  int channels = 0;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  // Atomic because PipeWire's thread sets it while another thread may ask through
  // PipeWireSound::failed.
  std::atomic<bool> failed{false};
};

namespace {

std::int64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The stream is connected without PW_STREAM_FLAG_RT_PROCESS, so this runs on the loop's thread and
// not on PipeWire's realtime thread.
void onProcess(void* data) {
  auto& stream = *static_cast<PipeWireSound::Stream*>(data);
  pw_buffer* buffer = pw_stream_dequeue_buffer(stream.stream);
  if (buffer == nullptr) return;
  const spa_data& block = buffer->buffer->datas[0];
  if (block.data != nullptr && block.chunk != nullptr) {
    // The chunk's size is in bytes: 8192 bytes of stereo float make 8192 / (4 × 2) = 1024 frames.
    const std::int64_t frames = block.chunk->size / (sizeof(float) * static_cast<std::uint32_t>(stream.channels));
    // The graph's cycle time, moved to the raw clock, less the way from the
    // device and the frames themselves: when the first frame was captured.
    const double rawUs = static_cast<double>(client::rawClockUs());
    // The fallback when the stream has no timing yet: the last frame is taken as captured just
    // now, so 480 frames at 48 kHz began 10,000 µs ago.
    double firstUs = rawUs - static_cast<double>(frames) * 1e6 / stream.rate;
    pw_time time{};
    if (pw_stream_get_time_n(stream.stream, &time, sizeof time) == 0 && time.now != 0 && time.rate.denom != 0) {
      // time.now is on CLOCK_MONOTONIC, whose readings cannot be mixed with the raw clock's. Only
      // the age of the cycle is carried over. With a raw time of 10,000,000 µs, a cycle 2 ms old,
      // a delay of 480 ticks of 1/48000 s, nothing buffered and 480 frames at 48 kHz, the first
      // frame dates from 10,000,000 - 2,000 - 10,000 - 10,000 = 9,978,000 µs.
      const double cycleUs = rawUs - static_cast<double>(monotonicNs() - time.now) / 1e3;
      const double delayUs = static_cast<double>(time.delay) * time.rate.num * 1e6 / time.rate.denom +
                             static_cast<double>(time.buffered) * 1e6 / stream.rate;
      firstUs = cycleUs - delayUs - static_cast<double>(frames) * 1e6 / stream.rate;
    }
    const auto* samples = reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(block.data) + block.chunk->offset);
    stream.owner->deliver(stream.index, firstUs, samples, frames);
  }
  // The buffer goes back even when it held nothing usable, or the stream would run out of buffers.
  // The samples belong to PipeWire again after this, so the receiver must have copied what it
  // keeps.
  pw_stream_queue_buffer(stream.stream, buffer);
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
  auto& stream = *static_cast<PipeWireSound::Stream*>(data);
  if (state != PW_STREAM_STATE_ERROR || stream.failed) return;
  // Set before reporting, so that a repeated error state stays silent and the callback already
  // finds failed() true.
  stream.failed = true;
  stream.owner->report("cannot record " + describe(stream.source) + " (" + (error != nullptr ? error : "stream error") +
                       "); the video goes on without it");
}

// PipeWire keeps a pointer to this table rather than a copy, so it must outlive the listeners.
// Events not named here stay null and are not called.
const pw_stream_events kStreamEvents = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = onStateChanged;
  events.process = onProcess;
  return events;
}();

void onCoreError(void* data, std::uint32_t id, int, int result, const char* message) {
  // -EPIPE on the core object means that the connection is lost. Other errors are passed over
  // here; a stream's own error arrives through onStateChanged.
  if (id == PW_ID_CORE && result == -EPIPE) {
    static_cast<PipeWireSound*>(data)->report(std::string("the PipeWire server went away (") +
                                              (message != nullptr ? message : "connection lost") + "); the video goes on");
  }
}

const pw_core_events kCoreEvents = [] {
  pw_core_events events{};
  events.version = PW_VERSION_CORE_EVENTS;
  events.error = onCoreError;
  return events;
}();

// The caller passes the result to pw_stream_new, which takes ownership. The capture-sink property
// makes the stream record what a sink plays instead of an input.
pw_properties* streamProperties(SoundSource source) {
  pw_properties* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                PW_KEY_MEDIA_ROLE, "Production", PW_KEY_APP_NAME, "tovek-record",
                                                nullptr);
  if (source == SoundSource::desktop) pw_properties_set(properties, PW_KEY_STREAM_CAPTURE_SINK, "true");
  return properties;
}

}  // namespace

std::string describe(SoundSource source) {
  return source == SoundSource::desktop ? "the desktop's sound" : "the microphone";
}

PipeWireSound::PipeWireSound(const std::vector<SoundSource>& sources, int rate, int channels, OnBuffer onBuffer,
                             OnProblem onProblem)
    : onBuffer_(std::move(onBuffer)), onProblem_(std::move(onProblem)) {
  pw_init(nullptr, nullptr);
  try {
    start(sources, rate, channels);
  } catch (...) {
    // A constructor that throws gets no destructor call, so what start has already built is
    // released here.
    close();
    throw;
  }
}

// The thread starts only at the end, so the set-up needs no loop lock and streams_ no longer grows
// once callbacks can come from that thread.
void PipeWireSound::start(const std::vector<SoundSource>& sources, int rate, int channels) {
  loop_ = pw_thread_loop_new("tovek-sound", nullptr);
  if (loop_ == nullptr) throw SoundUnavailable("cannot start PipeWire's thread");
  context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
  if (context_ == nullptr) throw SoundUnavailable("cannot start PipeWire");
  core_ = pw_context_connect(context_, nullptr, 0);
  if (core_ == nullptr) throw SoundUnavailable("no PipeWire server to record sound from");
  pw_core_add_listener(core_, &coreListener_, &kCoreEvents, this);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    auto stream = std::make_unique<Stream>();
    stream->owner = this;
    stream->index = static_cast<int>(i);
    stream->source = sources[i];
    stream->rate = rate;
    stream->channels = channels;
    stream->stream = pw_stream_new(core_, sources[i] == SoundSource::desktop ? "tovek-record desktop" : "tovek-record microphone",
                                   streamProperties(sources[i]));
    if (stream->stream == nullptr) throw SoundUnavailable("cannot make a PipeWire stream");
    // Stored before it is connected, so that close destroys it if a later step throws. Its
    // position in streams_ equals its index, which failed relies on.
    Stream& added = *streams_.emplace_back(std::move(stream));
    pw_stream_add_listener(added.stream, &added.listener, &kStreamEvents, &added);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = static_cast<std::uint32_t>(rate);
    info.channels = static_cast<std::uint32_t>(channels);
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    std::uint8_t space[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    // One format is offered, so PipeWire converts to it and onProcess can count on interleaved
    // floats at this rate in a single block.
    const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    // PW_ID_ANY with AUTOCONNECT leaves the choice of device to the session manager. MAP_BUFFERS
    // makes the sound readable through block.data. A failure is returned as a negative errno.
    const int connected = pw_stream_connect(
        added.stream, PW_DIRECTION_INPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    if (connected < 0) throw SoundUnavailable("cannot connect a PipeWire stream: " + std::string(std::strerror(-connected)));
  }
  if (pw_thread_loop_start(loop_) < 0) throw SoundUnavailable("cannot start PipeWire's thread");
}

PipeWireSound::~PipeWireSound() { close(); }

void PipeWireSound::close() {
  // Stopping joins the thread, so this must not run inside one of the callbacks. After it, nothing
  // on that thread can touch the streams while they are destroyed.
  if (loop_ != nullptr) pw_thread_loop_stop(loop_);
  for (auto& stream : streams_) pw_stream_destroy(stream->stream);
  // The Stream objects hold the listener hooks, so they go only after pw_stream_destroy has
  // finished with them.
  streams_.clear();
  if (core_ != nullptr) pw_core_disconnect(core_);
  if (context_ != nullptr) pw_context_destroy(context_);
  if (loop_ != nullptr) pw_thread_loop_destroy(loop_);
  core_ = nullptr;
  context_ = nullptr;
  loop_ = nullptr;
}

void PipeWireSound::deliver(int index, double firstHostUs, const float* samples, std::int64_t frames) {
  onBuffer_(index, firstHostUs, samples, frames);
}

// An index outside the source list throws std::out_of_range.
bool PipeWireSound::failed(int index) const { return streams_.at(static_cast<std::size_t>(index))->failed; }

void PipeWireSound::report(const std::string& line) { onProblem_(line); }

}  // namespace tovek::record
