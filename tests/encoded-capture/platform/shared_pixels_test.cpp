/*
 * Checks that a shared pixel buffer starts zeroed, is already marked for removal while in use, and
 * disappears with its last user.
 */
#include "platform/x11/shared_pixels.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace tovek::x11 {
namespace {

TEST(SharedPixels, ZeroedSegmentThatGoesWithItsLastUser) {
  auto buffer = makeSharedPixelBuffer(3, 2);
  ASSERT_TRUE(buffer);
  ASSERT_GE(buffer->sharedMemoryID, 0);
  EXPECT_EQ(buffer->bgra.size(), 3u * 2u * 4u);
  EXPECT_TRUE(std::all_of(buffer->bgra.begin(), buffer->bgra.end(), [](auto byte) { return byte == 0; }));
  buffer->bgra.back() = 0xFF;

  const int id = buffer->sharedMemoryID;
  shmid_ds status{};
  ASSERT_EQ(shmctl(id, IPC_STAT, &status), 0);
  EXPECT_NE(status.shm_perm.mode & SHM_DEST, 0u);  // no leak if the process dies
  buffer.reset();
  // The id is saved beforehand because the buffer is gone here; a failing IPC_STAT shows that the
  // segment no longer exists.
  EXPECT_EQ(shmctl(id, IPC_STAT, &status), -1);
}

}  // namespace
}  // namespace tovek::x11
