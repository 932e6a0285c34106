/*
 * Checks that the pool lends no more buffers than its capacity, takes one back when its last
 * holder lets go, and leaves lent buffers usable after it is destroyed.
 */
#include "platform/x11/frame_pool.hpp"

#include <gtest/gtest.h>

namespace tovek::x11 {
namespace {

TEST(FramePool, LendsAtMostItsCapacityAndReusesWhatComesBack) {
  FramePool pool(4, 2, 2);
  auto first = pool.acquire();
  auto second = pool.acquire();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->width, 4);
  EXPECT_EQ(first->bgra.size(), 4u * 2u * 4u);
  EXPECT_EQ(pool.acquire(), nullptr);

  // A raw pointer remembers which buffer this was without counting as a holder of it.
  const PixelBuffer* returned = first.get();
  std::shared_ptr<const PixelBuffer> stillHeld = first;  // a copy keeps it out
  first.reset();
  EXPECT_EQ(pool.acquire(), nullptr);
  stillHeld.reset();
  auto third = pool.acquire();
  EXPECT_EQ(third.get(), returned);
}

TEST(FramePool, ABufferMayOutliveItsPool) {
  std::shared_ptr<PixelBuffer> kept;
  {
    FramePool pool(2, 2, 1);
    kept = pool.acquire();
  }
  ASSERT_TRUE(kept);
  kept->bgra[0] = 1;
  kept.reset();  // must not touch the gone pool
}

}  // namespace
}  // namespace tovek::x11
