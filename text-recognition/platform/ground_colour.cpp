// By hand rather than with vips_rank: libvips 8.14's 8-bit rank filter gives
// wrong medians for windows one pixel wide or high, and its general one sorts
// every window, several times too slow for a whole screen.
#include "platform/ground_colour.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <vector>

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

namespace {

// Neighbours join one region when no channel differs by more than this: the
// steps of a gradient and of lossy compression's noise, not the step from a
// ground to the ink of text on it.
constexpr int kJoinStep = 12;

// A region is a ground when somewhere it holds a square of this side with
// no step between neighbours larger than kFlatStep in any channel: the
// padding of a chip of 10 px text holds one, the strokes of text up to about
// 40 px do not.
constexpr int kFlatSide = 7;
constexpr int kFlatStep = 4;

// ... and when it has at least this many pixels.
constexpr std::int64_t kLeastGroundPixels = 150;

// Text pixels farther than this from every ground (in pixels) take the
// median ground instead: pictures, textures, large glyphs. It is over half
// the height of a badge or button of 14 px text at 125 % (up to 28 px),
// whose fill lossy compression leaves without a flat square: all of the
// fill takes the page around it, and no row across its middle the fill's
// own colour, a seam through its text (a badge's "21" read as "22").
constexpr int kFarthest = 14;

// A ground pixel this far in colour from a neighbour is on the edge of its
// ground, next to text or another element.
constexpr int kStrongStep = 48;

// A pixel is on the border of two grounds when both lie within this many
// pixels across and down (colour fringes widen edges sideways only), and
// each of its channels lies between theirs, give or take kBetweenSlack.
constexpr int kBorderAcross = 2;
constexpr int kBorderDown = 1;
constexpr int kBetweenSlack = 16;
// Grounds closer than this in every channel are one ground for that test:
// a thin rule on a ground stays ink.
constexpr int kDistinctGrounds = 24;

int channelStep(const std::uint8_t* a, const std::uint8_t* b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// Each pixel's step (channelStep) to its neighbour across and down; 0 where
// it has none. Both the joining of regions and the flat test read them.
struct Steps {
  std::vector<std::uint8_t> across, down;
};

Steps stepsOf(const RgbPicture& picture) {
  const int width = picture.width, height = picture.height;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * kChannels;
  Steps steps{std::vector<std::uint8_t>(count, 0), std::vector<std::uint8_t>(count, 0)};
  // Byte by byte along whole rows first, which vectorises, then the largest
  // of each pixel's channels.
  std::vector<std::uint8_t> bytes(rowBytes);
  auto differences = [&bytes](const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j) bytes[j] = a[j] > b[j] ? a[j] - b[j] : b[j] - a[j];
  };
  auto largestOfEach = [&bytes](std::uint8_t* to, int pixels) {
    for (int x = 0; x < pixels; ++x) {
      to[x] = std::max({bytes[x * kChannels], bytes[x * kChannels + 1], bytes[x * kChannels + 2]});
    }
  };
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = picture.pixels.data() + y * rowBytes;
    const std::size_t first = static_cast<std::size_t>(y) * width;
    differences(row, row + kChannels, rowBytes - kChannels);
    largestOfEach(steps.across.data() + first, width - 1);
    if (y + 1 == height) break;
    differences(row, row + rowBytes, rowBytes);
    largestOfEach(steps.down.data() + first, width);
  }
  return steps;
}

// Which pixels are the centre of a kFlatSide square of little variation:
// one whose every step to the next pixel across and down is at most
// kFlatStep in every channel, counted along rows, then those counts down
// columns.
std::vector<std::uint8_t> flatCentres(const Steps& steps, int width, int height) {
  const int half = kFlatSide / 2;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  std::vector<std::uint8_t> flat(count, 0);
  if (width < kFlatSide || height < kFlatSide) return flat;
  // rows[i]: whether the kFlatSide pixels of the row centred on pixel i are
  // all smooth.
  std::vector<std::uint8_t> rows(count, 0);
  std::vector<std::uint8_t> smooth(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    const std::size_t first = static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      smooth[x] = steps.across[first + x] <= kFlatStep && steps.down[first + x] <= kFlatStep;
    }
    int run = std::accumulate(smooth.begin(), smooth.begin() + kFlatSide - 1, 0);
    for (int x = half; x < width - half; ++x) {
      run += smooth[x + half];
      rows[first + x] = run == kFlatSide;
      run -= smooth[x - half];
    }
  }
  // A square's own steps only: those leaving it across its right or bottom
  // edge count too, which only makes the test stricter.
  std::vector<std::uint8_t> down(static_cast<std::size_t>(width), 0);
  for (int y = 0; y < kFlatSide - 1; ++y) {
    for (int x = 0; x < width; ++x) down[x] += rows[static_cast<std::size_t>(y) * width + x];
  }
  for (int y = half; y < height - half; ++y) {
    const std::uint8_t* enter = rows.data() + static_cast<std::size_t>(y + half) * width;
    const std::uint8_t* leave = rows.data() + static_cast<std::size_t>(y - half) * width;
    std::uint8_t* to = flat.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      down[x] += enter[x];
      to[x] = down[x] == kFlatSide;
      down[x] -= leave[x];
    }
  }
  return flat;
}

// Regions of pixels joined by small steps: each pixel's region, named by its
// first pixel, and whether that region is a ground.
struct Regions {
  std::vector<std::int32_t> region;
  std::vector<std::uint8_t> ground;  // by pixel
  // Ground pixels off its edge (kStrongStep), whose colours the pixels of
  // no ground take: where text is faint, the outermost pixels of its
  // strokes' anti-aliasing join the ground, and their colour, given to a
  // letter's counter, greyed it ("tegglebutton").
  std::vector<std::uint8_t> inner;
};

// A stretch of a row joined by small steps across, `length` pixels from
// pixel `start`.
struct Run {
  std::int32_t start;
  std::int32_t length;
};

// The runs of every row, in order, and where each row's runs begin.
std::vector<Run> runsOf(const Steps& steps, int width, int height, std::vector<std::size_t>& rowStarts) {
  std::vector<Run> runs;
  rowStarts.assign(static_cast<std::size_t>(height) + 1, 0);
  for (int y = 0; y < height; ++y) {
    rowStarts[static_cast<std::size_t>(y)] = runs.size();
    const std::int32_t first = y * width;
    for (std::int32_t x = 0; x < width;) {
      const std::int32_t start = x;
      while (x + 1 < width && steps.across[first + x] <= kJoinStep) ++x;
      ++x;
      runs.push_back({first + start, x - start});
    }
  }
  rowStarts.back() = runs.size();
  return runs;
}

// Joins runs rather than pixels: a screen's flat grounds are long runs, and
// runs above one another join once, on their first small step down.
Regions findRegions(const RgbPicture& picture) {
  const int width = picture.width, height = picture.height;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  const Steps steps = stepsOf(picture);
  std::vector<std::size_t> rowStarts;
  const std::vector<Run> runs = runsOf(steps, width, height, rowStarts);
  std::vector<std::int32_t> parent(runs.size());
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&parent](std::int32_t i) {
    while (parent[i] != i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  auto join = [&](std::int32_t a, std::int32_t b) {
    a = find(a);
    b = find(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  };
  // Each run of a row and each run below that it overlaps join where a
  // step down in their overlap is small.
  auto endOf = [&runs](std::size_t r) { return runs[r].start + runs[r].length; };
  for (int y = 0; y + 1 < height; ++y) {
    std::size_t above = rowStarts[static_cast<std::size_t>(y)];
    std::size_t below = rowStarts[static_cast<std::size_t>(y) + 1];
    for (std::int32_t i = y * width, end = i + width; i < end;) {
      const std::int32_t overlapEnd = std::min(endOf(above), endOf(below) - width);
      if (std::any_of(steps.down.begin() + i, steps.down.begin() + overlapEnd,
                      [](std::uint8_t step) { return step <= kJoinStep; })) {
        join(static_cast<std::int32_t>(above), static_cast<std::int32_t>(below));
      }
      if (endOf(above) == overlapEnd) ++above;
      if (endOf(below) - width == overlapEnd) ++below;
      i = overlapEnd;
    }
  }
  // Roots are the first run of their region: one pass in order settles
  // every run.
  for (std::size_t r = 0; r < runs.size(); ++r) parent[r] = parent[parent[r]];
  const std::vector<std::uint8_t> flat = flatCentres(steps, width, height);
  std::vector<std::int64_t> size(runs.size(), 0);
  std::vector<std::uint8_t> hasFlat(runs.size(), 0);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    size[parent[r]] += runs[r].length;
    const auto from = flat.begin() + runs[r].start;
    if (std::find(from, from + runs[r].length, 1) != from + runs[r].length) hasFlat[parent[r]] = 1;
  }
  Regions regions{std::vector<std::int32_t>(count), std::vector<std::uint8_t>(count),
                  std::vector<std::uint8_t>(count)};
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::int32_t root = parent[r];
    std::fill_n(regions.region.begin() + runs[r].start, runs[r].length, runs[root].start);
    std::fill_n(regions.ground.begin() + runs[r].start, runs[r].length,
                hasFlat[root] && size[root] >= kLeastGroundPixels);
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      regions.inner[i] = regions.ground[i] && steps.across[i] <= kStrongStep && steps.down[i] <= kStrongStep &&
                         (x == 0 || steps.across[i - 1] <= kStrongStep) &&
                         (y == 0 || steps.down[i - width] <= kStrongStep);
    }
  }
  return regions;
}

}  // namespace

RgbPicture groundOfRegions(const RgbPicture& picture, int fallbackAcross, int fallbackDown) {
  const int width = picture.width, height = picture.height;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  const Regions regions = findRegions(picture);
  const std::uint8_t* px = picture.pixels.data();

  // By a two-pass chamfer distance (3 a step across or down, 4 diagonally),
  // how far each pixel lies from a ground, and the colour of the nearest
  // inner ground pixel.
  RgbPicture ground = picture;
  std::uint8_t* out = ground.pixels.data();
  constexpr std::uint16_t kNone = 0xffff;
  std::vector<std::uint16_t> reach(count), distance(count);
  std::transform(regions.ground.begin(), regions.ground.end(), reach.begin(),
                 [](std::uint8_t isGround) { return isGround ? 0 : kNone; });
  std::transform(regions.inner.begin(), regions.inner.end(), distance.begin(),
                 [](std::uint8_t isInner) { return isInner ? 0 : kNone; });
  auto relax = [&](int x, int y, int dx, int dy, int cost) {
    const int nx = x + dx, ny = y + dy;
    if (nx < 0 || nx >= width || ny < 0 || ny >= height) return;
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    const std::size_t n = static_cast<std::size_t>(ny) * width + nx;
    if (reach[n] != kNone && reach[n] + cost < reach[i]) {
      reach[i] = static_cast<std::uint16_t>(std::min(reach[n] + cost, 0xfffe));
    }
    if (distance[n] == kNone || distance[n] + cost >= distance[i]) return;
    distance[i] = static_cast<std::uint16_t>(std::min(distance[n] + cost, 0xfffe));
    std::copy_n(out + n * kChannels, kChannels, out + i * kChannels);
  };
  // Inner ground pixels (distance 0) never come nearer: most of a screen is
  // skipped.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (distance[static_cast<std::size_t>(y) * width + x] == 0) continue;
      relax(x, y, -1, 0, 3);
      relax(x, y, -1, -1, 4);
      relax(x, y, 0, -1, 3);
      relax(x, y, 1, -1, 4);
    }
  }
  for (int y = height - 1; y >= 0; --y) {
    for (int x = width - 1; x >= 0; --x) {
      if (distance[static_cast<std::size_t>(y) * width + x] == 0) continue;
      relax(x, y, 1, 0, 3);
      relax(x, y, 1, 1, 4);
      relax(x, y, 0, 1, 3);
      relax(x, y, -1, 1, 4);
    }
  }

  std::optional<RgbPicture> fallback;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      if (distance[i] == 0) continue;
      if (reach[i] == 0) {
        // The edge of a ground is its own ground, as its inside is.
        std::copy_n(px + i * kChannels, kChannels, out + i * kChannels);
        continue;
      }
      if (reach[i] == kNone || reach[i] > 3 * kFarthest || distance[i] == kNone) {
        if (!fallback) fallback = groundColour(picture, fallbackAcross, fallbackDown);
        std::copy_n(fallback->pixels.data() + i * kChannels, kChannels, out + i * kChannels);
        continue;
      }
      if (reach[i] > 3 * std::max(kBorderAcross, kBorderDown) + 2) continue;
      // Two distinct grounds close by, and this pixel's colour between theirs.
      std::int32_t first = -1;
      const std::uint8_t* a = nullptr;
      const std::uint8_t* b = nullptr;
      for (int ny = std::max(0, y - kBorderDown); ny <= std::min(height - 1, y + kBorderDown) && !b; ++ny) {
        for (int nx = std::max(0, x - kBorderAcross); nx <= std::min(width - 1, x + kBorderAcross); ++nx) {
          const std::size_t n = static_cast<std::size_t>(ny) * width + nx;
          if (!regions.ground[n]) continue;
          if (first < 0) {
            first = regions.region[n];
            a = px + n * kChannels;
          } else if (regions.region[n] != first &&
                     channelStep(a, px + n * kChannels) >= kDistinctGrounds) {
            b = px + n * kChannels;
            break;
          }
        }
      }
      if (!b) continue;
      const std::uint8_t* p = px + i * kChannels;
      bool between = true;
      for (int c = 0; c < kChannels && between; ++c) {
        between = p[c] + kBetweenSlack >= std::min(a[c], b[c]) &&
                  p[c] <= std::max(a[c], b[c]) + kBetweenSlack;
      }
      if (between) std::copy_n(p, kChannels, out + i * kChannels);
    }
  }
  return ground;
}

}  // namespace tovek::recognition

