#include "platform/x11/image_grabber.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <xcb/shm.h>

namespace tovek::x11 {

// A System V segment attached to both this process and the server. It is
// marked for removal as soon as the server holds it, so no crash leaks it.
class ImageGrabber::Segment {
 public:
  static std::unique_ptr<Segment> attach(xcb_connection_t* connection, std::size_t bytes) {
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return nullptr;
    }
    const xcb_shm_seg_t seg = xcb_generate_id(connection);
    const bool attached = succeeded(connection, xcb_shm_attach_checked(connection, seg, id, 0));
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
      shmdt(address);
      return nullptr;
    }
    return std::unique_ptr<Segment>(new Segment(connection, seg, address, bytes));
  }
  ~Segment() {
    seg_.reset();
    shmdt(address_);
  }
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;

  xcb_shm_seg_t id() const { return seg_.id(); }
  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(address_); }
  std::size_t size() const { return size_; }

 private:
  Segment(xcb_connection_t* connection, xcb_shm_seg_t seg, void* address, std::size_t bytes)
      : seg_(connection, seg, [](xcb_connection_t* c, std::uint32_t s) { xcb_shm_detach(c, s); }),
        address_(address),
        size_(bytes) {}
  Resource seg_;
  void* address_;
  std::size_t size_;
};

ImageGrabber::ImageGrabber(xcb_connection_t* connection) : connection_(connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
  shared_ = extension != nullptr && extension->present != 0;
}

ImageGrabber::~ImageGrabber() = default;

bool ImageGrabber::ensureSegment(std::size_t bytes) {
  if (segment_ && segment_->size() >= bytes) return true;
  segment_.reset();
  segment_ = Segment::attach(connection_, bytes);
  return segment_ != nullptr;
}

std::optional<PixelView> ImageGrabber::grab(xcb_drawable_t drawable, std::int16_t x, std::int16_t y,
                                            std::uint16_t width, std::uint16_t height) {
  const std::int32_t stride = std::int32_t(width) * 4;
  const std::size_t bytes = std::size_t(stride) * height;
  if (shared_ && !ensureSegment(bytes)) shared_ = false;  // e.g. a server on another machine
  if (shared_) {
    Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        connection_,
        xcb_shm_get_image(connection_, drawable, x, y, width, height, ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment_->id(), 0),
        nullptr));
    if (!reply) return std::nullopt;
    return PixelView{segment_->data(), stride, width, height};
  }
  plain_.reset(xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, width, height, ~0u),
      nullptr));
  if (!plain_ || std::size_t(xcb_get_image_data_length(plain_.get())) < bytes) return std::nullopt;
  return PixelView{xcb_get_image_data(plain_.get()), stride, width, height};
}

bool hasFourBytePixels(xcb_connection_t* connection, std::uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
    if (it.data->depth == depth) return it.data->bits_per_pixel == 32;
  }
  return false;
}

}  // namespace tovek::x11
