// By hand rather than with vips_rank: libvips 8.14's 8-bit rank filter gives
// wrong medians for windows one pixel wide or high, and its general one sorts
// every window, several times too slow for a whole screen.
#include "platform/ground_colour.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tovek::recognition {

namespace {

constexpr int kChannels = 3;

// The median of a sliding window of byte values: a histogram and the current
// median with the count of values below it, which moves only as far as the
// window's contents shift it.
class RunningMedian {
 public:
  explicit RunningMedian(int rank) : rank_(rank) {}
  void add(std::uint8_t v) {
    ++counts_[v];
    if (v < median_) ++below_;
  }
  void remove(std::uint8_t v) {
    --counts_[v];
    if (v < median_) --below_;
  }
  std::uint8_t value() {
    while (below_ > rank_) below_ -= counts_[--median_];
    while (below_ + counts_[median_] <= rank_) below_ += counts_[median_++];
    return static_cast<std::uint8_t>(median_);
  }

 private:
  std::array<int, 256> counts_{};
  int median_ = 0;
  int below_ = 0;
  int rank_;
};

// Sample i of a line of `length` samples `stride` bytes apart, edges repeated.
struct Line {
  const std::uint8_t* first;
  std::ptrdiff_t stride;
  int length;
  std::uint8_t operator[](int i) const { return first[std::clamp(i, 0, length - 1) * stride]; }
};

// The running median of `window` samples centred on each sample of `in`,
// written to `out` with the same stride.
void medianAlong(const Line& in, std::uint8_t* out, int window) {
  const int half = window / 2;
  RunningMedian median(half);
  for (int i = -half; i <= half; ++i) median.add(in[i]);
  for (int i = 0; i < in.length; ++i) {
    out[i * in.stride] = median.value();
    median.remove(in[i - half]);
    median.add(in[i + half + 1]);
  }
}

}  // namespace

RgbPicture groundColour(const RgbPicture& picture, int across, int down) {
  const int width = picture.width, height = picture.height;
  const std::ptrdiff_t rowBytes = std::ptrdiff_t{width} * kChannels;
  auto alongColumns = [&](const RgbPicture& in) {
    RgbPicture out = in;
    for (std::ptrdiff_t x = 0; x < rowBytes; ++x) {
      medianAlong({in.pixels.data() + x, rowBytes, height}, out.pixels.data() + x, down);
    }
    return out;
  };
  RgbPicture rows = alongColumns(picture);
  const RgbPicture columns = rows;
  for (int y = 0; y < height; ++y) {
    for (int c = 0; c < kChannels; ++c) {
      const std::ptrdiff_t start = y * rowBytes + c;
      medianAlong({columns.pixels.data() + start, kChannels, width}, rows.pixels.data() + start,
                  across);
    }
  }
  // Down the columns once more: where text filled half a column at a
  // rectangle's top or bottom, the row left it wrong too, and now the inside
  // is clean.
  return alongColumns(rows);
}

}  // namespace tovek::recognition
