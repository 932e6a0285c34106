// Records the same private Wayland desktop, its window showing a new picture
// at every frame of the compositor (the "full" workload's bars, each frame
// numbered by its block code), with tovek-encoded-capture's portal backend
// and with GStreamer's pipewiresrc ! videoconvert ! x264enc (same size, rate,
// bit rate and preset, zerolatency, no B-frames, keyframe interval 2 x FPS)
// on a cast of the same portal, one after the other, and prints for each the
// share of frame intervals that carry a packet and the CPU seconds per second
// of video, the desktop's share (compositor, portal backend, PipeWire)
// counted; then ours as a ratio of GStreamer's. A packet may repeat the
// previous picture, so each recording is also decoded and its block codes
// read (tovek-workload-quality): how many different painted frames reached
// it, of those painted from its first picture to its last (beside the most
// its frame intervals can hold), and its PSNR-Y against the frames
// re-rendered from their numbers. The desktop is sway, or GNOME Shell when
// TOVEK_BENCHMARK_DESKTOP is "gnome" (each cast then granted in its dialog).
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
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/wayland/portal_session.hpp"
#include "support/h264_stream.hpp"
#include "support/live_program.hpp"
#include "support/run_program.hpp"
#include "support/wayland_desktop.hpp"
#include "transport_video.hpp"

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

// The painted frames a recording shows, by their block codes.
struct Pictures {
  bool read = false;         // the decoder and the reader ran
  long decoded = 0;          // pictures decoded
  long unread = 0;           // of them, those whose code did not read
  long distinct = 0;         // different frame numbers read
  long painted = 0;          // frames painted from the first number read to the last
  std::string psnrY = "n/a";  // dB, over the pictures read
};

struct Result {
  double covered = 0;
  std::size_t packets = 0;
  double video = 0;  // seconds from the first packet to the end of the last
  double program = 0;
  double desktop = 0;
  Pictures pictures;
};

// A private folder for the recordings, removed with everything in it.
struct TemporaryFolder {
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovek-wayland-benchmark-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path = pattern;
  }
  ~TemporaryFolder() { std::filesystem::remove_all(path); }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  std::filesystem::path path;
};

// Decodes every packet of VIDEO (none dropped or repeated) straight into
// tovek-workload-quality: 1080p raw pictures are too many for a file.
Pictures readPictures(const std::filesystem::path& video, int width, int height) {
  const std::filesystem::path list = video.string() + ".pictures";
  const auto decoded = tovek::testing::runProgram(
      tovek::testing::installedProgram("sh"),
      {.args = {"-c",
                "ffmpeg -nostdin -v error -i \"$1\" -fps_mode passthrough -f rawvideo -pix_fmt yuv420p - | "
                "\"$2\" full \"$3\" \"$4\" --list \"$5\"",
                "sh", video.string(), tovek::testing::builtProgram("tovek-workload-quality"), std::to_string(width),
                std::to_string(height), list.string()},
       .timeoutSeconds = 600});
  if (!decoded.err.empty()) std::fprintf(stderr, "decoding %s: %s\n", video.filename().c_str(), decoded.err.c_str());
  Pictures pictures;
  // "frames=F readable=R psnr_y=P ... distinct=D ..."
  std::istringstream summary(decoded.out);
  std::string pair, psnr;
  long frames = -1, readable = 0, distinct = 0;
  while (summary >> pair) {
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = pair.substr(0, equals), value = pair.substr(equals + 1);
    if (key == "frames") frames = std::stol(value);
    else if (key == "readable") readable = std::stol(value);
    else if (key == "psnr_y") psnr = value;
    else if (key == "distinct") distinct = std::stol(value);
  }
  if (decoded.status != 0 || frames < 0) return pictures;
  // "frame index ..." per picture, index -1 when its code did not read.
  std::ifstream perPicture(list);
  long first = -1, last = -1;
  for (long frame = 0, index = 0; perPicture >> frame >> index; perPicture.ignore(256, '\n')) {
    if (index < 0) continue;
    first = first < 0 ? index : std::min(first, index);
    last = std::max(last, index);
  }
  pictures = {.read = true, .decoded = frames, .unread = frames - readable, .distinct = distinct,
              .painted = first < 0 ? 0 : last - first + 1, .psnrY = psnr};
  return pictures;
}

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

void print(const char* name, const Result& result, int fps) {
  std::printf("%-10s intervals with a packet %.2f %% (%zu packets, %.2f s of video), CPU %.3f s per s of video, "
              "%.1f ms per packet (program %.2f s, desktop %.2f s)",
              name, result.covered * 100, result.packets, result.video, cpuPerVideoSecond(result),
              cpuPerPacketMs(result), result.program, result.desktop);
  const Pictures& pictures = result.pictures;
  if (!pictures.read) {
    std::printf(", painted frames recorded n/a (not decoded)\n");
    return;
  }
  // A recorder can keep no more frames than it has intervals.
  const double painted = double(std::max(pictures.painted, 1L));
  std::printf(", painted frames recorded %ld of %ld painted from its first to its last (%.1f %%, at most %.1f %% at "
              "%d fps; painted at %.1f per s), PSNR-Y %s dB, %ld of %ld decoded pictures unread\n",
              pictures.distinct, pictures.painted, 100.0 * double(pictures.distinct) / painted,
              100.0 * std::min(1.0, std::round(result.video * fps) / painted), fps,
              result.video > 0 ? double(pictures.painted) / result.video : 0.0, pictures.psnrY.c_str(),
              pictures.unread, pictures.decoded);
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

  const char* chosen = std::getenv("TOVEK_BENCHMARK_DESKTOP");
  const bool gnome = chosen != nullptr && std::string(chosen) == "gnome";
  WaylandDesktop desktop(width, height, 0x000000,
                         gnome ? WaylandDesktop::Compositor::gnome : WaylandDesktop::Compositor::sway);
  desktop.animate();
  std::map<std::string, std::optional<std::string>> env;
  for (const auto& [name, value] : desktop.environment()) env[name] = value;
  std::printf("== Wayland (%s) %d x %d at %d fps, %ld b/s, preset %s, %.0f s\n", gnome ? "GNOME" : "sway", width,
              height, fps, bitrate, presetName.c_str(), seconds);
  const TemporaryFolder folder;

  // Ours: a take of SECONDS, driven like a parent does.
  Result ours;
  {
    const std::string program = tovek::testing::builtProgram("tovek-encoded-capture");
    tovek::testing::ProgramResult granted;
    desktop.answeringDialogs([&] {
      granted = tovek::testing::runProgram(program, {.args = {"--request-screen-recording"}, .env = env});
    });
    if (granted.status != 0) {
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
    std::vector<std::string> problems;
    const std::filesystem::path stream = folder.path / "ours.h264";
    std::ofstream(stream, std::ios::binary) << tovek::annexB(take.frames(), problems);
    for (const std::string& problem : problems) std::fprintf(stderr, "our stream: %s\n", problem.c_str());
    ours.pictures = readPictures(stream, width, height);
  }

  // GStreamer on a cast of its own from the same portal.
  Result gstreamer;
  {
    for (const auto& [name, value] : desktop.environment()) ::setenv(name.c_str(), value.c_str(), 1);
    tovek::PortalSession session;
    tovek::PortalGrant grant;
    desktop.answeringDialogs([&] { grant = session.start({.showCursor = true}); });
    const std::string mkv = (folder.path / "gstreamer.mkv").string();
    // BT.601, as ours converts: the decoded pictures are compared on that matrix.
    const std::string pipeline =
        "pipewiresrc path=" + std::to_string(grant.streams.front().nodeID) +
        " always-copy=true do-timestamp=true ! videoconvert ! video/x-raw,format=I420,colorimetry=bt601 ! x264enc "
        "speed-preset=" + presetName +
        " tune=zerolatency bframes=0 key-int-max=" + std::to_string(2 * fps) +
        " bitrate=" + std::to_string(bitrate / 1000) + " ! h264parse ! matroskamux ! filesink location=" + mkv;
    // GStreamer's plugin registry is made now, not during the take.
    tovek::testing::runProgram(tovek::testing::installedProgram("gst-inspect-1.0"), {.args = {"x264enc"}});
    const double desktop0 = desktopCpu(desktop);
    // Stopped by SIGINT after SECONDS, which -e turns into a clean end of stream.
    const std::string timeOutput = (folder.path / "time").string();
    std::vector<std::string> args{"-f", "%U %S", "-o", timeOutput, "timeout", "-s", "INT",
                                  std::to_string(seconds), "gst-launch-1.0", "-q", "-e"};
    std::istringstream words(pipeline);
    for (std::string word; words >> word;) args.push_back(word);
    const auto launched = tovek::testing::runProgram("/usr/bin/time", {.args = args, .timeoutSeconds = seconds + 30});
    gstreamer.desktop = desktopCpu(desktop) - desktop0;
    // GNU time puts a line about the exit status (timeout's) first.
    std::ifstream timeFile(timeOutput);
    std::string line, last;
    while (std::getline(timeFile, line)) last = line.empty() ? last : line;
    double user = 0, system = 0;
    std::istringstream(last) >> user >> system;
    gstreamer.program = user + system;
    measure(ptsOf(mkv), fps, gstreamer);
    if (!launched.err.empty()) std::fprintf(stderr, "GStreamer said: %s\n", launched.err.c_str());
    gstreamer.pictures = readPictures(mkv, width, height);
  }

  print("ours", ours, fps);
  print("GStreamer", gstreamer, fps);
  std::printf("ours / GStreamer: CPU per second of video %.2f, per packet %.2f\n",
              cpuPerVideoSecond(ours) / std::max(1e-9, cpuPerVideoSecond(gstreamer)),
              cpuPerPacketMs(ours) / std::max(1e-9, cpuPerPacketMs(gstreamer)));
  return 0;
}
