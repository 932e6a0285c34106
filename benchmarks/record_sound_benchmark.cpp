// tovek-record's sound against its picture over a long take, and what the
// sound costs: on a private headless Wayland desktop a player clicks once a
// second into the desktop's sink while the screen flashes at each click;
// tovek-record --audio desktop records it, then the same take again with
// --audio none. Prints each flash's offset from its click in the decoded
// file (largest, and the trend over the take by a least-squares line, which
// drift would make steep), then the recorder's CPU per second of video with
// and without sound, the difference in per cent of one core.
//
// Usage: record_sound_benchmark [SECONDS]   (default 60)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sound_sync.hpp"
#include "support/run_program.hpp"

namespace {

using namespace tovek::testing;

struct Take {
  double cpuSeconds = 0;
  std::vector<FlashOffset> offsets;
  std::string messages;
};

Take record(WaylandDesktop& desktop, const std::string& audio, double seconds, const std::string& path) {
  ClickPlayer player(desktop, 1000);
  const SpawnedChild recorder = spawnWithPipes(
      builtProgram("tovek-record"), {"--audio", audio, "--duration", std::to_string(seconds), path}, desktopChanges(desktop));
  for (int i = 0; i < 3000 && ::access(path.c_str(), F_OK) != 0; ++i) ::usleep(10'000);
  const std::int64_t begun = rawClockUs() + 200'000;
  rusage usage{};
  int status = 0;
  for (;;) {
    flashAt(desktop, player.nextClick(begun));
    if (::wait4(recorder.pid, &status, WNOHANG, &usage) == recorder.pid) break;
  }
  Take take;
  take.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  char buffer[4096];
  for (ssize_t n; (n = ::read(recorder.err, buffer, sizeof buffer)) > 0;) take.messages.append(buffer, std::size_t(n));
  for (int fd : {recorder.in, recorder.out, recorder.err}) ::close(fd);
  if (audio != "none") {
    std::string decoding;
    take.offsets = flashOffsets(pictureFlashes(path), soundClicks(path, decoding));
    take.messages += decoding;
  }
  return take;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  // The build's programs are found beside this one's folder.
  const std::filesystem::path build = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
  ::setenv("TOVEK_BUILD_DIR", build.c_str(), 0);
  WaylandDesktop desktop(640, 360, 0x000000);
  const auto granted = runProgram(builtProgram("tovek-encoded-capture"),
                                  {.args = {"--request-screen-recording"}, .env = desktopChanges(desktop), .timeoutSeconds = 30});
  if (granted.status != 0) {
    std::fprintf(stderr, "no permission: %s", granted.err.c_str());
    return 1;
  }
  addSink(desktop);
  const std::string path = std::filesystem::temp_directory_path() / ("tovek-sound-benchmark-" + std::to_string(::getpid()) + ".mp4");
  const Take withSound = record(desktop, "desktop", seconds, path);
  const Take without = record(desktop, "none", seconds, path);
  std::filesystem::remove(path);

  std::printf("%.0f s takes, 640x360 at 30 fps, a click and a flash every second\n", seconds);
  if (!withSound.messages.empty()) std::printf("messages: %s\n", withSound.messages.c_str());
  double worst = 0, sumT = 0, sumO = 0, sumTT = 0, sumTO = 0;
  for (const auto& [at, offset] : withSound.offsets) {
    worst = std::max(worst, std::abs(offset));
    sumT += at;
    sumO += offset;
    sumTT += at * at;
    sumTO += at * offset;
  }
  const double n = static_cast<double>(withSound.offsets.size());
  const double slope = n > 1 ? (n * sumTO - sumT * sumO) / (n * sumTT - sumT * sumT) : 0;
  std::printf("flashes matched to clicks: %zu\n", withSound.offsets.size());
  std::printf("largest offset: %.1f ms, mean %.1f ms\n", worst * 1e3, n > 0 ? sumO / n * 1e3 : 0);
  std::printf("offset trend: %+.2f ms per minute\n", slope * 60e3);
  const double cpuWith = withSound.cpuSeconds / seconds * 100, cpuWithout = without.cpuSeconds / seconds * 100;
  std::printf("%-22s %10s\n", "tovek-record", "CPU (% of a core)");
  std::printf("%-22s %10.2f\n", "--audio desktop", cpuWith);
  std::printf("%-22s %10.2f\n", "--audio none", cpuWithout);
  std::printf("sound adds %.2f %% of a core\n", cpuWith - cpuWithout);
  return 0;
}
