/*
 * Buffers of a small pool are borrowed through shared pointers until it runs dry, and dropping the
 * last reference to one makes it available again, even after the pool itself is destroyed.
 */
#include "platform/picture/frame_pool.hpp"

#include <gtest/gtest.h>

namespace tovek {
namespace {

FramePool::Maker buffersOf(std::int32_t width, std::int32_t height) {
  return [width, height] { return std::make_unique<PixelBuffer>(width, height); };
}

TEST(FramePool, LendsAtMostItsCapacityAndReusesWhatComesBack) {
  FramePool pool(buffersOf(4, 2), 2);
  auto first = pool.acquire();
  auto second = pool.acquire();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->width, 4);
  EXPECT_EQ(first->bgra.size(), 4u * 2u * 4u);
  EXPECT_EQ(pool.acquire(), nullptr);

  const PixelBuffer* returned = first.get();
  std::shared_ptr<const PixelBuffer> stillHeld = first;  // a copy keeps it out
  first.reset();
  EXPECT_EQ(pool.acquire(), nullptr);
  stillHeld.reset();
  // `second` is still lent out, so with a capacity of 2 the only buffer to get is the one just
  // released.
  auto third = pool.acquire();
  EXPECT_EQ(third.get(), returned);
}

TEST(FramePool, ABufferMayOutliveItsPool) {
  std::shared_ptr<PixelBuffer> kept;
  {
    FramePool pool(buffersOf(2, 2), 1);
    kept = pool.acquire();
  }
  ASSERT_TRUE(kept);
  kept->bgra[0] = 1;
  kept.reset();  // must not touch the gone pool
}

}  // namespace
}  // namespace tovek
