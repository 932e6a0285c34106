// Owners of xcb connections, replies and server-side resources, so that each
// one is released exactly once when its owner goes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include <xcb/xcb.h>

namespace tovek::x11 {

struct ConnectionDeleter {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

// Opens $DISPLAY (or `display`); null when the server cannot be reached.
Connection connectToServer(const char* display = nullptr, int* screenNumber = nullptr);

// The screen a connection was opened on.
xcb_screen_t* screenOf(xcb_connection_t* connection, int screenNumber);

struct FreeDeleter {
  void operator()(void* memory) const { std::free(memory); }
};
// A reply (or error) that xcb allocated for the caller.
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// A server-side resource (pixmap, picture, damage, region, window, …) freed by
// `release` when the owner goes, unless the connection is already broken.
class Resource {
 public:
  using Release = void (*)(xcb_connection_t*, std::uint32_t);
  Resource() = default;
  Resource(xcb_connection_t* connection, std::uint32_t id, Release release)
      : connection_(connection), id_(id), release_(release) {}
  Resource(Resource&& other) noexcept
      : connection_(other.connection_), id_(std::exchange(other.id_, 0)), release_(other.release_) {}
  Resource& operator=(Resource&& other) noexcept {
    if (this != &other) {
      reset();
      connection_ = other.connection_;
      id_ = std::exchange(other.id_, 0);
      release_ = other.release_;
    }
    return *this;
  }
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;
  ~Resource() { reset(); }

  std::uint32_t id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  void reset() {
    if (id_ != 0 && xcb_connection_has_error(connection_) == 0) release_(connection_, id_);
    id_ = 0;
  }

 private:
  xcb_connection_t* connection_ = nullptr;
  std::uint32_t id_ = 0;
  Release release_ = nullptr;
};

// True when a checked request succeeded; its error, if any, is freed.
bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie);

}  // namespace tovek::x11
