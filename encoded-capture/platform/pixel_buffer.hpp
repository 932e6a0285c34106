// A captured picture: 32-bit BGRA pixels, rows packed without padding. The
// pixels live in the process's own memory or in a shared-memory segment that
// a display server can write into directly.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/i420_picture.hpp"

namespace tovek {

struct PixelBuffer {
  // Zeroed pixels in the process's own memory.
  PixelBuffer(std::int32_t w, std::int32_t h);
  // Pixels at `memory` (at least w * h * 4 bytes), kept alive by `owner`;
  // `segmentID` names the System V segment they are in.
  PixelBuffer(std::int32_t w, std::int32_t h, std::shared_ptr<void> owner, std::uint8_t* memory,
              int segmentID);
  // Copies would share the pixels.
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  std::int32_t stride() const { return width * 4; }
  static std::size_t bytesFor(std::int32_t w, std::int32_t h) {
    return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  }

  std::int32_t width;
  std::int32_t height;
  std::span<std::uint8_t> bgra;
  int sharedMemoryID = -1;  // none
  // The same picture in I420 when its maker converted it already, which
  // takes the conversion off the encoding path; null otherwise.
  std::unique_ptr<I420Picture> i420;

 private:
  std::shared_ptr<void> owner_;
};

}  // namespace tovek
