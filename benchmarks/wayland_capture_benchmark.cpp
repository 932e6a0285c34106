// Records the same private Wayland desktop, its window changing colour at
// every frame of the compositor, with tovek-encoded-capture's portal backend
// and with GStreamer's pipewiresrc ! videoconvert ! x264enc (same size, rate,
// bit rate and preset, zerolatency, no B-frames, keyframe interval 2 x FPS)
// on a cast of the same portal, one after the other, and prints for each the
// share of frame intervals that carry a packet and the CPU seconds per second
// of video, the desktop's share (compositor, portal backend, PipeWire)
// counted; then ours as a ratio of GStreamer's.
// Usage: wayland_capture_benchmark [SECONDS] [WIDTH HEIGHT FPS BITRATE]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/wayland/portal_session.hpp"
#include "support/h264_stream.hpp"
#include "support/live_program.hpp"
#include "support/run_program.hpp"
#include "support/wayland_desktop.hpp"

namespace {

using tovek::testing::WaylandDesktop;

double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double user = 0, system = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) user = std::stod(field);
    if (index == 15) {
      system = std::stod(field);
      break;
    }
  }
  return (user + system) / double(::sysconf(_SC_CLK_TCK));
}

double desktopCpu(const WaylandDesktop& desktop) {
  double total = 0;
  for (const pid_t pid : desktop.castingServices()) total += cpuSeconds(pid);
  return total;
}

// The share of the frame intervals from the first to the last packet that
// hold one, from presentation times in seconds.
double coveredShare(std::vector<double> times, int fps) {
  if (times.size() < 2) return 0;
  std::sort(times.begin(), times.end());
  const double interval = 1.0 / fps;
  const auto slots = std::size_t(std::llround((times.back() - times.front()) / interval)) + 1;
  std::vector<bool> filled(slots);
  for (const double t : times) {
    const auto slot = std::size_t(std::llround((t - times.front()) / interval));
    if (slot < slots) filled[slot] = true;
  }
  return double(std::count(filled.begin(), filled.end(), true)) / double(slots);
}

std::vector<double> ptsOf(const std::string& mkv) {
  const auto probed = tovek::testing::ffmpeg(
      "ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries", "packet=pts_time", "-of", "csv=p=0", mkv});
  std::vector<double> times;
  for (const std::string& line : tovek::testing::lines(probed.out)) times.push_back(std::stod(line));
  return times;
}

struct Result {
  double covered = 0;
  std::size_t packets = 0;
  double video = 0;  // seconds from the first packet to the end of the last
  double program = 0;
  double desktop = 0;
};

// The pictures' presentation times: the share of intervals they fill, and
// how much video they make.
void measure(std::vector<double> times, int fps, Result& result) {
  result.packets = times.size();
  result.covered = coveredShare(times, fps);
  if (times.size() > 1) {
    result.video = *std::max_element(times.begin(), times.end()) - *std::min_element(times.begin(), times.end()) + 1.0 / fps;
  }
}

double cpuPerVideoSecond(const Result& result) {
  return result.video > 0 ? (result.program + result.desktop) / result.video : 0;
}

// Per packet too: a peer that delivers fewer pictures spends less a second.
double cpuPerPacketMs(const Result& result) {
  return result.packets > 0 ? (result.program + result.desktop) * 1000 / double(result.packets) : 0;
}

void print(const char* name, const Result& result) {
  std::printf("%-10s intervals with a packet %.2f %% (%zu packets, %.2f s of video), CPU %.3f s per s of video, "
              "%.1f ms per packet (program %.2f s, desktop %.2f s)\n",
              name, result.covered * 100, result.packets, result.video, cpuPerVideoSecond(result),
              cpuPerPacketMs(result), result.program, result.desktop);
}

}  // namespace

int main(int argc, char** argv) {
  // The build's programs are found beside this one's folder.
  const std::filesystem::path build = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
  ::setenv("TOVEK_BUILD_DIR", build.c_str(), 0);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  const int width = argc > 5 ? std::atoi(argv[2]) : 1920;
  const int height = argc > 5 ? std::atoi(argv[3]) : 1080;
  const int fps = argc > 5 ? std::atoi(argv[4]) : 60;
  const long bitrate = argc > 5 ? std::atol(argv[5]) : 8'000'000;
  const std::string preset =
      tovek::testing::runProgram(tovek::testing::builtProgram("tovek-x264-preset"),
                                 {.args = {std::to_string(width), std::to_string(height), std::to_string(fps)}})
          .out;
  const std::string presetName = preset.substr(0, preset.find('\n'));

  WaylandDesktop desktop(width, height);
  desktop.animate();
  std::map<std::string, std::optional<std::string>> env;
  for (const auto& [name, value] : desktop.environment()) env[name] = value;
  std::printf("== Wayland %d x %d at %d fps, %ld b/s, preset %s, %.0f s\n", width, height, fps, bitrate,
              presetName.c_str(), seconds);

  // Ours: a take of SECONDS, driven like a parent does.
  Result ours;
  {
    const std::string program = tovek::testing::builtProgram("tovek-encoded-capture");
    if (tovek::testing::runProgram(program, {.args = {"--request-screen-recording"}, .env = env}).status != 0) {
      std::fprintf(stderr, "no screen-recording permission\n");
      return 1;
    }
    tovek::testing::LiveProgram take(program,
                                     {"--encoded-capture-v1", "1", std::to_string(width), std::to_string(height),
                                      std::to_string(fps), std::to_string(bitrate), "--test-allow-unmatched-parent"},
                                     desktop.environment());
    if (!take.waitFor("ready")) {
      std::fprintf(stderr, "our program did not get ready: %s\n", take.err().c_str());
      return 1;
    }
    const double desktop0 = desktopCpu(desktop), program0 = cpuSeconds(take.pid());
    take.command("go");
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    take.command("stop");
    ours.desktop = desktopCpu(desktop) - desktop0;
    ours.program = cpuSeconds(take.pid()) - program0;
    if (take.wait() != 0) std::fprintf(stderr, "our program failed: %s\n", take.err().c_str());
    std::vector<double> times;
    for (const auto& packet : tovek::testing::packets(take.frames())) {
      times.push_back(packet.header["ptsUs"].get<double>() / 1e6);
    }
    measure(times, fps, ours);
  }

  // GStreamer on a cast of its own from the same portal.
  Result gstreamer;
  {
    for (const auto& [name, value] : desktop.environment()) ::setenv(name.c_str(), value.c_str(), 1);
    tovek::PortalSession session;
    const tovek::PortalGrant grant = session.start({.showCursor = true});
    char directory[] = "/tmp/tovek-gst-XXXXXX";
    if (::mkdtemp(directory) == nullptr) return 1;
    const std::string mkv = std::string(directory) + "/take.mkv";
    const std::string pipeline =
        "pipewiresrc path=" + std::to_string(grant.streams.front().nodeID) +
        " always-copy=true do-timestamp=true ! videoconvert ! video/x-raw,format=I420 ! x264enc speed-preset=" + presetName +
        " tune=zerolatency bframes=0 key-int-max=" + std::to_string(2 * fps) +
        " bitrate=" + std::to_string(bitrate / 1000) + " ! h264parse ! matroskamux ! filesink location=" + mkv;
    // GStreamer's plugin registry is made now, not during the take.
    tovek::testing::runProgram(tovek::testing::installedProgram("gst-inspect-1.0"), {.args = {"x264enc"}});
    const double desktop0 = desktopCpu(desktop);
    // Stopped by SIGINT after SECONDS, which -e turns into a clean end of stream.
    std::vector<std::string> args{"-f", "%U %S", "-o", std::string(directory) + "/time", "timeout", "-s", "INT",
                                  std::to_string(seconds), "gst-launch-1.0", "-q", "-e"};
    std::istringstream words(pipeline);
    for (std::string word; words >> word;) args.push_back(word);
    const auto launched = tovek::testing::runProgram("/usr/bin/time", {.args = args, .timeoutSeconds = seconds + 30});
    gstreamer.desktop = desktopCpu(desktop) - desktop0;
    // GNU time puts a line about the exit status (timeout's) first.
    std::ifstream timeFile(std::string(directory) + "/time");
    std::string line, last;
    while (std::getline(timeFile, line)) last = line.empty() ? last : line;
    double user = 0, system = 0;
    std::istringstream(last) >> user >> system;
    gstreamer.program = user + system;
    measure(ptsOf(mkv), fps, gstreamer);
    if (!launched.err.empty()) std::fprintf(stderr, "GStreamer said: %s\n", launched.err.c_str());
    std::filesystem::remove_all(directory);
  }

  print("ours", ours);
  print("GStreamer", gstreamer);
  std::printf("ours / GStreamer: CPU per second of video %.2f, per packet %.2f\n",
              cpuPerVideoSecond(ours) / std::max(1e-9, cpuPerVideoSecond(gstreamer)),
              cpuPerPacketMs(ours) / std::max(1e-9, cpuPerPacketMs(gstreamer)));
  return 0;
}
