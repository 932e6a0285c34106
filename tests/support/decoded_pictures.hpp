// The pictures of a captured take as ffmpeg decodes them, and colour checks
// with the tolerance the 4:2:0 round trip needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/captured_process.hpp"

namespace tovek::testing {

struct Rgb {
  int r, g, b;
};

struct DecodedPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // packed, row by row
  Rgb at(int x, int y) const;
};

// Every picture of the take; fails the test when the decoder prints anything.
std::vector<DecodedPicture> decodePictures(const std::vector<Frame>& frames, int width, int height);

// Each channel within ±6 of `expected`.
void expectColour(const Rgb& seen, const Rgb& expected, const std::string& where);

}  // namespace tovek::testing
