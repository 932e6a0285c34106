// Writes FRAMES frames of a capture benchmark workload, as a recorder would
// capture them at FPS (code included), to standard output as raw yuv420p:
// BT.601 limited range, converted by libyuv's ARGBToI420 as both recorders
// convert. For comparing encoders offline, e.g.
//   tovek-workload-frames scroll 1920 1080 30 300 |
//     ffmpeg -f rawvideo -pix_fmt yuv420p -s 1920x1080 -r 30 -i - ... out.mkv
// and scoring the result with tovek-workload-quality.
// Usage: tovek-workload-frames MODE WIDTH HEIGHT FPS FRAMES
#include <libyuv/convert_from_argb.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "workload_frames.hpp"

namespace {

// ARG as a whole number in [LOW, HIGH], or -1.
long number(const char* arg, long low, long high) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(arg, &end, 10);
  return errno == 0 && end != arg && *end == '\0' && v >= low && v <= high ? v : -1;
}

}  // namespace

int main(int argc, char** argv) {
  workload::Mode mode{};
  const bool known = argc == 6 && workload::parseMode(argv[1], mode) && mode != workload::Mode::Overlay;
  const long width = known ? number(argv[2], workload::kCodeWidth, 8192) : -1;
  const long height = known ? number(argv[3], workload::kCodeHeight, 8192) : -1;
  const long fps = known ? number(argv[4], 1, 240) : -1;
  const long frames = known ? number(argv[5], 0, 1L << workload::kDataBits) : -1;
  if (width < 0 || height < 0 || width % 2 || height % 2 || fps < 0 || frames < 0) {
    std::fprintf(stderr,
                 "usage: tovek-workload-frames %s WIDTH HEIGHT FPS FRAMES\n"
                 "  (not overlay; even WIDTH >= %d and HEIGHT >= %d, FPS 1-240)\n",
                 workload::kModeNames, workload::kCodeWidth, workload::kCodeHeight);
    return 1;
  }
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  WorkloadFrames source(mode, w, h, static_cast<int>(fps));
  const std::size_t luma = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::vector<std::uint8_t> out(luma + luma / 2);
  std::uint8_t* const u = out.data() + luma;
  std::uint8_t* const v = u + luma / 4;
  for (long i = 0; i < frames; ++i) {
    const workload::Canvas& frame = source.frame(source.indexAt(i));
    libyuv::ARGBToI420(reinterpret_cast<const std::uint8_t*>(frame.pixels.data()), w * 4, out.data(), w, u, w / 2, v,
                       w / 2, w, h);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
      // A reader that stops early (head, an encoder told -frames) is no error.
      if (errno == EPIPE) return 0;
      std::fprintf(stderr, "tovek-workload-frames: writing: %s\n", std::strerror(errno));
      return 1;
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
