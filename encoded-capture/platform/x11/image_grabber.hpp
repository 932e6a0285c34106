// Reads pixels of a drawable from the server: through a shared-memory
// segment where the server offers MIT-SHM, by plain image requests otherwise.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "platform/picture/pixel_fit.hpp"
#include "platform/x11/xcb_owners.hpp"

namespace tovek::x11 {

class ImageGrabber {
 public:
  explicit ImageGrabber(xcb_connection_t* connection);
  ~ImageGrabber();
  ImageGrabber(const ImageGrabber&) = delete;
  ImageGrabber& operator=(const ImageGrabber&) = delete;

  // The area's pixels, valid until the next grab; none when the server
  // refused (the drawable is gone or the area leaves it).
  std::optional<PixelView> grab(xcb_drawable_t drawable, std::int16_t x, std::int16_t y,
                                std::uint16_t width, std::uint16_t height);
  // Whether grabInto can write into `out`: it is in shared memory that the
  // server can attach.
  bool canGrabInto(const PixelBuffer& out);
  // Grabs an area of out's size straight into `out`; false when the server
  // refused.
  bool grabInto(xcb_drawable_t drawable, std::int16_t x, std::int16_t y, PixelBuffer& out);

 private:
  // The server's name for a segment, attached on first use; none when the
  // server cannot attach it.
  std::optional<xcb_shm_seg_t> serverSegment(int segmentID);
  bool grabShared(xcb_drawable_t drawable, std::int16_t x, std::int16_t y, std::uint16_t width,
                  std::uint16_t height, int segmentID);
  bool ensureScratch(std::uint16_t width, std::uint16_t height);

  xcb_connection_t* connection_;
  bool shared_ = false;
  std::unique_ptr<PixelBuffer> scratch_;
  std::map<int, Resource> attached_;
  Reply<xcb_get_image_reply_t> plain_;
};

// True when depth-24 and depth-32 pictures arrive as 32 bits per pixel, the
// only layout the service reads.
bool hasFourBytePixels(xcb_connection_t* connection, std::uint8_t depth);

}  // namespace tovek::x11
