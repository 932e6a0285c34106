// Prints the x264 preset the capture program uses for WIDTH HEIGHT FPS, so
// that a benchmark can give ffmpeg the same one.
#include <cstdio>
#include <cstdlib>

#include "platform/x264/h264_encoder.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tovek-x264-preset WIDTH HEIGHT FPS\n");
    return 1;
  }
  std::printf("%s\n", tovek::presetFor(std::atoll(argv[1]), std::atoll(argv[2]), std::atoll(argv[3])));
}
