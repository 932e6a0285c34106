// Turns the capture program's standard output (read from standard input) into
// an H.264 elementary stream on standard output that ffmpeg or a player can
// read, and prints a one-line summary of the take on standard error. With
// --pts it writes each packet's presentation time in seconds instead.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "transport_video.hpp"

int main(int argc, char** argv) {
  const bool timesOnly = argc > 1 && std::string(argv[1]) == "--pts";
  const std::string bytes{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  const tovek::TransportStream stream = tovek::parseTransport(bytes);
  std::vector<std::string> problems;
  const std::string video = tovek::annexB(stream.frames, problems);
  if (timesOnly) {
    for (const auto& frame : stream.frames) {
      if (frame.header["kind"] == "packet") std::printf("%.6f\n", frame.header["ptsUs"].get<double>() / 1e6);
    }
  } else {
    std::cout.write(video.data(), static_cast<std::streamsize>(video.size()));
  }

  std::size_t packets = 0, keyframes = 0, packetBytes = 0;
  long long endUs = -1;
  for (const auto& frame : stream.frames) {
    if (frame.header["kind"] == "packet") {
      ++packets;
      keyframes += frame.header["keyframe"].get<bool>();
      packetBytes += frame.payload.size();
    }
    if (frame.header["kind"] == "end") endUs = frame.header["endUs"];
  }
  std::fprintf(stderr, "frames %zu, duration %s, keyframes %zu, bytes %zu%s\n", packets,
               endUs < 0 ? "(no end)" : (std::to_string(endUs / 1000) + " ms").c_str(), keyframes,
               packetBytes, stream.torn ? " (output ends inside a frame)" : "");
  for (const auto& problem : problems) std::fprintf(stderr, "problem: %s\n", problem.c_str());
  return problems.empty() && !stream.torn ? 0 : 1;
}
