#include "platform/x11/shared_pixels.hpp"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <cstring>

namespace tovek::x11 {

namespace {

// Touches every page now: the first read of a fresh 3840 x 2160 segment took
// 40 ms of page faults, which stalled the first frames of a take. The kernel
// allocates (and zeroes) the pages in one call where it can; writing them
// ourselves is the fallback.
void populate(void* address, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (madvise(address, bytes, MADV_POPULATE_WRITE) == 0) return;
#endif
  std::memset(address, 0, bytes);
}

}  // namespace

std::unique_ptr<PixelBuffer> makeSharedPixelBuffer(std::int32_t width, std::int32_t height) {
  const int id = shmget(IPC_PRIVATE, PixelBuffer::bytesFor(width, height), IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* address = shmat(id, nullptr, 0);
  // Linux lets the server attach a segment marked for removal while it lives.
  shmctl(id, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) return nullptr;
  std::shared_ptr<void> owner(address, [](void* attached) { shmdt(attached); });
  populate(address, PixelBuffer::bytesFor(width, height));
  return std::make_unique<PixelBuffer>(width, height, std::move(owner), static_cast<std::uint8_t*>(address),
                                       id);
}

std::unique_ptr<PixelBuffer> makeGrabbablePixelBuffer(std::int32_t width, std::int32_t height) {
  if (auto shared = makeSharedPixelBuffer(width, height)) return shared;
  return std::make_unique<PixelBuffer>(width, height);
}

}  // namespace tovek::x11
