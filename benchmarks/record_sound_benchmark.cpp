// tovek-record's sound against its picture over a long take, and what the
// sound costs: on a private headless Wayland desktop a player clicks once a
// second into the desktop's sink while the screen flashes at each click;
// tovek-record --audio desktop records it, then the same take again with
// --audio none. Prints each flash's offset from its click in the decoded
// file (largest, and the trend over the take by a least-squares line, which
// drift would make steep), the file's tracks, then the recorder's CPU per
// second of video with and without sound, the difference in per cent of one
// core.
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
#include <utility>
#include <vector>

#include "sound_sync.hpp"
#include "support/run_program.hpp"

namespace {

using namespace tovek::testing;

struct Take {
  double cpuSeconds = 0;
  std::vector<FlashOffset> offsets;
  std::vector<double> paintLate;  // seconds, per flash painted
  std::string messages;
};

Take record(WaylandDesktop& desktop, const std::string& audio, double seconds, const std::string& path) {
  ClickPlayer player(desktop, 1000);
  const SpawnedChild recorder = spawnWithPipes(
      builtProgram("tovek-record"), {"--audio", audio, "--fps", "60", "--duration", std::to_string(seconds), path}, desktopChanges(desktop));
  for (int i = 0; i < 3000 && ::access(path.c_str(), F_OK) != 0; ++i) ::usleep(10'000);
  const std::int64_t begun = rawClockUs() + 200'000;
  rusage usage{};
  int status = 0;
  Take take;
  for (;;) {
    take.paintLate.push_back(static_cast<double>(flashAt(desktop, player.nextClick(begun))) / 1e6);
    if (::wait4(recorder.pid, &status, WNOHANG, &usage) == recorder.pid) break;
  }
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
  const auto tracks = runProgram(installedProgram("ffprobe"),
                                 {.args = {"-v", "error", "-show_entries", "stream=codec_name,duration", "-of", "csv=p=0", path},
                                  .timeoutSeconds = 60});
  const Take without = record(desktop, "none", seconds, path);
  std::filesystem::remove(path);

  std::printf("%.0f s takes, 640x360 at 60 fps, a click and a flash every second\n", seconds);
  if (!withSound.messages.empty()) std::printf("messages: %s\n", withSound.messages.c_str());
  std::printf("tracks (codec, seconds):\n%s", tracks.out.c_str());
  // The painter's own lateness is taken off where each flash in the file
  // can be told apart (as many flashes found as painted before the stop).
  auto offsets = withSound.offsets;
  const bool corrected = offsets.size() + 1 == withSound.paintLate.size() || offsets.size() == withSound.paintLate.size();
  if (corrected) {
    for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i].offsetSeconds -= withSound.paintLate[i];
  }
  // A flash whose click went missing (a stall of the sound graph, a flash
  // painted far too late) pairs with the wrong click, a second or so off;
  // the trend is fitted to the flashes within 100 ms. A flash shows in the
  // frame that follows it, so offsets fall one frame apart depending on
  // where a flash lands between frames; drift moves them all, which a trend
  // of the offsets folded into one frame shows without that jitter.
  constexpr double kFrame = 1.0 / 60;
  double worst = 0, first = 0;
  std::vector<std::pair<double, double>> fitted, folded;
  std::size_t within25 = 0;
  for (const auto& [at, offset] : offsets) {
    std::printf("  flash at %6.2f s: %+6.1f ms\n", at, offset * 1e3);
    worst = std::max(worst, std::abs(offset));
    if (std::abs(offset) <= 0.025) ++within25;
    if (std::abs(offset) > 0.1) continue;
    if (fitted.empty()) first = offset;
    fitted.emplace_back(at, offset);
    folded.emplace_back(at, offset - kFrame * std::round((offset - first) / kFrame));
  }
  const auto slope = [](const std::vector<std::pair<double, double>>& points) {
    double sumT = 0, sumO = 0, sumTT = 0, sumTO = 0;
    for (const auto& [t, o] : points) {
      sumT += t;
      sumO += o;
      sumTT += t * t;
      sumTO += t * o;
    }
    const double n = static_cast<double>(points.size());
    return n > 1 ? (n * sumTO - sumT * sumO) / (n * sumTT - sumT * sumT) : 0.0;
  };
  double sumO = 0;
  for (const auto& point : fitted) sumO += point.second;
  const double n = static_cast<double>(fitted.size());
  double latest = 0;
  for (double late : withSound.paintLate) latest = std::max(latest, late);
  std::printf("flashes matched to clicks: %zu of %zu painted (painted up to %.1f ms late; %s)\n", offsets.size(),
              withSound.paintLate.size(), latest * 1e3, corrected ? "taken off" : "not taken off");
  std::printf("largest offset: %.1f ms; within 25 ms: %zu of %zu\n", worst * 1e3, within25, offsets.size());
  std::printf("within 100 ms: %zu, mean %+.1f ms, trend %+.2f ms per minute; folded into one frame %+.2f\n",
              fitted.size(), n > 0 ? sumO / n * 1e3 : 0, slope(fitted) * 60e3, slope(folded) * 60e3);
  const double cpuWith = withSound.cpuSeconds / seconds * 100, cpuWithout = without.cpuSeconds / seconds * 100;
  std::printf("%-22s %10s\n", "tovek-record", "CPU (% of a core)");
  std::printf("%-22s %10.2f\n", "--audio desktop", cpuWith);
  std::printf("%-22s %10.2f\n", "--audio none", cpuWithout);
  std::printf("sound adds %.2f %% of a core\n", cpuWith - cpuWithout);
  return 0;
}
