// tovek-click-player: plays a quiet tone with a loud 5 ms click every
// INTERVAL_MS into PipeWire's default sink, and prints "click HOST_US" for
// each click ahead of time, HOST_US being the CLOCK_MONOTONIC_RAW moment at
// which the graph plays it, so that a test can flash the screen then. Runs
// until its standard input closes.
#include <fcntl.h>
#include <pipewire/pipewire.h>
#include <poll.h>
#include <spa/param/audio/format-utils.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
// 48000 / 200 = 240 frames, which is 5 ms.
constexpr int kClickFrames = kRate / 200;

// What main hands to the stream callback. `written` counts the frames produced since the start;
// tone and clicks are both computed from it, so they run on without a break from one buffer to the
// next.
struct Player {
  pw_stream* stream = nullptr;
  std::int64_t intervalFrames = 0;
  std::int64_t written = 0;
};

std::int64_t clockUs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

void onProcess(void* data) {
  auto& player = *static_cast<Player*>(data);
  pw_buffer* buffer = pw_stream_dequeue_buffer(player.stream);
  if (buffer == nullptr) return;
  spa_data& block = buffer->buffer->datas[0];
  auto* out = static_cast<float*>(block.data);
  if (out == nullptr) return;
  // A frame is two floats, 8 bytes, so a block of 8192 bytes holds 1024 frames. The graph's own
  // request, when it gives one, can only lower that.
  std::int64_t frames = block.maxsize / (sizeof(float) * kChannels);
  if (buffer->requested > 0) frames = std::min<std::int64_t>(frames, static_cast<std::int64_t>(buffer->requested));
  // Where the first frame of this buffer plays, on the raw clock.
  pw_time time{};
  pw_stream_get_time_n(player.stream, &time, sizeof time);
  // time.now is in nanoseconds of CLOCK_MONOTONIC, so its age is measured on that clock and taken
  // from the raw clock's present. With monotonic at 9,000,300 µs, time.now at 9,000,100 µs and raw
  // at 9,000,000 µs, the age is 200 µs and the cycle began at 8,999,800 µs raw.
  const double cycleUs = static_cast<double>(clockUs(CLOCK_MONOTONIC_RAW)) -
                         (static_cast<double>(clockUs(CLOCK_MONOTONIC)) - static_cast<double>(time.now) / 1e3);
  // The delay counts ticks of time.rate: 1024 ticks at 1/48000 are about 21,333 µs. A zero
  // denominator means there is no rate to convert with, and the delay is taken as none.
  const double delayUs = time.rate.denom != 0 ? static_cast<double>(time.delay) * time.rate.num * 1e6 / time.rate.denom : 0;
  const double queuedUs = static_cast<double>(time.queued) / (sizeof(float) * kChannels) * 1e6 / kRate;
  const double firstUs = cycleUs + delayUs + queuedUs;

  for (std::int64_t i = 0; i < frames; ++i) {
    const std::int64_t n = player.written + i;
    const std::int64_t inInterval = n % player.intervalFrames;
    const float tone = 0.05f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(n) / kRate));
    // The first interval has no click. For 1000 ms, frames 0 to 47999 are tone only, and the first
    // click covers 48000 to 48239.
    const float value = inInterval < kClickFrames && n >= player.intervalFrames ? 0.9f : tone;
    for (int c = 0; c < kChannels; ++c) out[i * kChannels + c] = value;
    if (inInterval == 0 && n >= player.intervalFrames) {
      // The click's place in the buffer is added to the buffer's start: frame 480 plays 10,000 µs
      // after the first.
      std::printf("click %lld\n", static_cast<long long>(std::llround(firstUs + static_cast<double>(i) * 1e6 / kRate)));
      // Output to a pipe is held back in blocks, so without the flush the line could arrive after
      // its click.
      std::fflush(stdout);
    }
  }
  player.written += frames;
  block.chunk->offset = 0;
  block.chunk->stride = sizeof(float) * kChannels;
  block.chunk->size = static_cast<std::uint32_t>(frames * sizeof(float) * kChannels);
  pw_stream_queue_buffer(player.stream, buffer);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tovek-click-player INTERVAL_MS\n");
    return 2;
  }
  pw_init(&argc, &argv);
  Player player;
  // Milliseconds to frames: 500 gives 24000.
  player.intervalFrames = std::atoll(argv[1]) * kRate / 1000;
  pw_thread_loop* loop = pw_thread_loop_new("click-player", nullptr);
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.process = onProcess;
  // The stream is created and connected under the loop's lock, and the loop starts only
  // afterwards, so onProcess finds player.stream set.
  pw_thread_loop_lock(loop);
  player.stream = pw_stream_new_simple(
      pw_thread_loop_get_loop(loop), "tovek-click-player",
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Music",
                        nullptr),
      &events, &player);
  spa_audio_info_raw info{};
  info.format = SPA_AUDIO_FORMAT_F32;
  info.rate = kRate;
  info.channels = kChannels;
  info.position[0] = SPA_AUDIO_CHANNEL_FL;
  info.position[1] = SPA_AUDIO_CHANNEL_FR;
  std::uint8_t space[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
  const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
  // PW_STREAM_FLAG_RT_PROCESS is left out, so onProcess runs on the loop's thread and not on the
  // realtime one, where printing could stall the audio. MAP_BUFFERS is what gives onProcess a
  // pointer to write through.
  pw_stream_connect(player.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                    static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
  pw_thread_loop_unlock(loop);
  pw_thread_loop_start(loop);
  char ignored[256];
  while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
  }
  // Stopping joins the loop's thread, so no callback can be using the stream when it is destroyed.
  // It must be called without the loop's lock held.
  pw_thread_loop_stop(loop);
  pw_stream_destroy(player.stream);
  pw_thread_loop_destroy(loop);
  return 0;
}
