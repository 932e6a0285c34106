#include "platform/picture/unchanged_macroblocks.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tovek {
namespace {

enum class Plane { y, u, v };
struct Edit {
  Plane plane;
  std::int32_t x, y;
};
struct Step {
  std::vector<Edit> edits;          // applied to the picture before it is compared
  std::set<std::size_t> changed;    // macroblocks expected to differ, raster order
};

// A 40 × 36 picture has partial macroblocks on its right and bottom edges
// (3 × 3 macroblocks, chroma 20 × 18), where row and column ends are easy to
// get wrong. Each step edits the last picture, so a step that repeats it also
// shows that the kept copy followed every changed row.
TEST(UnchangedMacroblocks, FlagsExactlyTheMacroblocksWithAChangedSample) {
  I420Picture picture(40, 36);
  for (std::size_t i = 0; i < picture.y.size(); ++i) picture.y[i] = static_cast<std::uint8_t>(i * 7);
  for (std::size_t i = 0; i < picture.u.size(); ++i) picture.u[i] = static_cast<std::uint8_t>(i * 3);
  for (std::size_t i = 0; i < picture.v.size(); ++i) picture.v[i] = static_cast<std::uint8_t>(i * 5);
  const std::set<std::size_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<Step> steps = {
      {{}, all},  // the first picture has nothing to match
      {{}, {}},
      {{{Plane::y, 39, 35}}, {8}},
      {{{Plane::u, 8, 0}}, {1}},
      {{{Plane::v, 19, 17}}, {8}},
      {{{Plane::y, 0, 5}, {Plane::y, 17, 5}}, {0, 1}},
      // Row 4's change in column 0 is already known from row 3; the row is
      // kept all the same, and so is column 2's change in it.
      {{{Plane::y, 3, 3}, {Plane::y, 4, 4}, {Plane::y, 35, 4}}, {0, 2}},
      {{}, {}},
      {{{Plane::y, 15, 16}, {Plane::u, 7, 15}}, {3}},
      {{{Plane::y, 16, 15}, {Plane::y, 16, 16}}, {1, 4}},
      {{}, {}},
  };
  UnchangedMacroblocks unchanged(picture.width, picture.height);
  for (std::size_t s = 0; s < steps.size(); ++s) {
    for (const Edit& edit : steps[s].edits) {
      std::vector<std::uint8_t>& plane =
          edit.plane == Plane::y ? picture.y : edit.plane == Plane::u ? picture.u : picture.v;
      const std::int32_t stride = edit.plane == Plane::y ? picture.width : picture.chromaWidth();
      plane[static_cast<std::size_t>(edit.y * stride + edit.x)] ^= 0x40;
    }
    const std::vector<std::uint8_t>& flags = unchanged.compare(picture);
    ASSERT_EQ(flags.size(), 9u);
    std::set<std::size_t> changed;
    for (std::size_t i = 0; i < flags.size(); ++i) {
      if (flags[i] == 0) changed.insert(i);
    }
    EXPECT_EQ(changed, steps[s].changed) << "step " << s;
  }
}

}  // namespace
}  // namespace tovek
