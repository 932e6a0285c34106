/*
 * Writes the take's H.264 stream to a temporary file, has ffmpeg decode it to packed RGB bytes and
 * cuts those into pictures whose pixels the tests compare.
 */
#include "support/decoded_pictures.hpp"

#include <gtest/gtest.h>

#include "support/h264_stream.hpp"

namespace tovek::testing {

Rgb DecodedPicture::at(int x, int y) const {
  // Three bytes a pixel, row by row: in a picture 320 wide, (160, 90) starts at (90 * 320 + 160) *
  // 3 = 86,880. The point must lie inside the picture.
  const std::size_t index = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
  return {rgb[index], rgb[index + 1], rgb[index + 2]};
}

std::vector<DecodedPicture> decodePictures(const std::vector<Frame>& frames, int width, int height) {
  const StreamFile file(annexB(frames));
  // A first pass decodes to nowhere just to collect the decoder's messages.
  const auto errors = ffmpeg("ffmpeg", {"-nostdin", "-v", "error", "-i", file.path, "-f", "null", "-"});
  EXPECT_EQ(errors.err, "") << "the decoder complained";
  const auto raw = ffmpeg("ffmpeg", {"-nostdin", "-v", "error", "-i", file.path, "-f", "rawvideo", "-pix_fmt",
                                     "rgb24", "-"});
  const std::size_t size = std::size_t(width) * std::size_t(height) * 3;
  std::vector<DecodedPicture> pictures;
  // The caller's size sets the cuts: 320x180 takes 172,800 bytes a picture. Bytes left over at the
  // end make no picture.
  for (std::size_t at = 0; at + size <= raw.out.size(); at += size) {
    pictures.push_back({width, height,
                        std::vector<std::uint8_t>(raw.out.begin() + std::ptrdiff_t(at),
                                                  raw.out.begin() + std::ptrdiff_t(at + size))});
  }
  return pictures;
}

void expectColour(const Rgb& seen, const Rgb& expected, const std::string& where) {
  EXPECT_NEAR(seen.r, expected.r, 6) << where;
  EXPECT_NEAR(seen.g, expected.g, 6) << where;
  EXPECT_NEAR(seen.b, expected.b, 6) << where;
}

}  // namespace tovek::testing
