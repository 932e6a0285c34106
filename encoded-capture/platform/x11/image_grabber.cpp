/*
 * Reads a drawable's pixels through shared memory where the server can attach it, and over the
 * connection otherwise. Once shared_ is cleared it stays so, and later grabs take the plain path.
 * Attached segments are remembered by ID, for the caller's buffers and the internal scratch buffer
 * alike.
 */
#include "platform/x11/image_grabber.hpp"

#include "platform/x11/shared_pixels.hpp"

namespace tovek::x11 {

ImageGrabber::ImageGrabber(xcb_connection_t* connection) : connection_(connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
  shared_ = extension != nullptr && extension->present != 0;
}

ImageGrabber::~ImageGrabber() = default;

// Attaches a segment on first use and then answers from the cache, which spares reused buffers a
// round trip per frame.
std::optional<xcb_shm_seg_t> ImageGrabber::serverSegment(int segmentID) {
  if (const auto known = attached_.find(segmentID); known != attached_.end()) return known->second.id();
  const xcb_shm_seg_t seg = xcb_generate_id(connection_);
  // The final 0 asks for a writable attachment, since the server stores the image there.
  if (!succeeded(connection_, xcb_shm_attach_checked(connection_, seg, std::uint32_t(segmentID), 0))) {
    return std::nullopt;
  }
  attached_.emplace(segmentID, Resource(connection_, seg, [](xcb_connection_t* c, std::uint32_t s) {
                      xcb_shm_detach(c, s);
                    }));
  return seg;
}

bool ImageGrabber::canGrabInto(const PixelBuffer& out) {
  // A negative ID marks a buffer without shared memory; that rules out this buffer only and leaves
  // shared_ as it is.
  if (!shared_ || out.sharedMemoryID < 0) return false;
  if (serverSegment(out.sharedMemoryID)) return true;
  shared_ = false;  // e.g. a server on another machine
  return false;
}

bool ImageGrabber::grabShared(xcb_drawable_t drawable, std::int16_t x, std::int16_t y, std::uint16_t width,
                              std::uint16_t height, int segmentID) {
  const std::optional<xcb_shm_seg_t> seg = serverSegment(segmentID);
  if (!seg) return false;
  Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
      connection_,
      xcb_shm_get_image(connection_, drawable, x, y, width, height, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, *seg, 0),
      nullptr));
  // The pixels go into the segment, not the reply; its arrival means the server has finished
  // writing.
  return reply != nullptr;
}

// Call only after canGrabInto() accepted this buffer.
bool ImageGrabber::grabInto(xcb_drawable_t drawable, std::int16_t x, std::int16_t y, PixelBuffer& out) {
  return grabShared(drawable, x, y, std::uint16_t(out.width), std::uint16_t(out.height), out.sharedMemoryID);
}

bool ImageGrabber::ensureScratch(std::uint16_t width, std::uint16_t height) {
  if (scratch_ && scratch_->bgra.size() >= PixelBuffer::bytesFor(width, height)) return true;
  // Detached before the buffer is replaced, because the system may give the old ID to a new
  // segment.
  if (scratch_) attached_.erase(scratch_->sharedMemoryID);
  scratch_ = makeSharedPixelBuffer(width, height);
  return scratch_ && canGrabInto(*scratch_);
}

// The returned view borrows the scratch buffer or the plain reply, and holds only until the next
// grab.
std::optional<PixelView> ImageGrabber::grab(xcb_drawable_t drawable, std::int16_t x, std::int16_t y,
                                            std::uint16_t width, std::uint16_t height) {
  const std::int32_t stride = std::int32_t(width) * 4;
  if (shared_ && !ensureScratch(width, height)) shared_ = false;
  if (shared_) {
    if (!grabShared(drawable, x, y, width, height, scratch_->sharedMemoryID)) return std::nullopt;
    // Rows are packed to the requested width, even when the scratch buffer was made for a larger
    // picture.
    return PixelView{scratch_->bgra.data(), stride, width, height};
  }
  plain_.reset(xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, width, height, ~0u),
      nullptr));
  // A reply with too little data is refused, so that the view does not reach past its end.
  if (!plain_ || std::size_t(xcb_get_image_data_length(plain_.get())) < PixelBuffer::bytesFor(width, height)) {
    return std::nullopt;
  }
  return PixelView{xcb_get_image_data(plain_.get()), stride, width, height};
}

// Depth is not storage size: depth 24 is commonly kept in 32 bits. The first format listed for the
// depth decides, and an unlisted depth gives false.
bool hasFourBytePixels(xcb_connection_t* connection, std::uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
    if (it.data->depth == depth) return it.data->bits_per_pixel == 32;
  }
  return false;
}

}  // namespace tovek::x11
