// A Wayland client for the end-to-end tests: one full-screen window painted
// in a colour that the test names on standard input ("RRGGBB" lines), or,
// after the line "cycle", a new frame at every frame of the compositor: frame
// N of the capture benchmarks' "full" workload (moving bars) with N as their
// block code (support/workload_content.hpp), N counting from 0 at "cycle", so
// a recording tells which painted frames reached it. "hide" takes the window
// off the screen and "show" brings it back full-screen, so that a dialog is
// not stacked under it. Prints "painted" once the compositor has each colour,
// the first frame, or the window hidden or shown.
//
// With "--window TITLE APP_ID WIDTH HEIGHT" the window is an ordinary one of
// that size, title and application id instead, and "size WxH" resizes it, as
// its user would; it closes when standard input ends.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <wayland-client.h>

#include "support/workload_content.hpp"
#include "xdg-shell-client-protocol.h"

// A picture's shared memory, painted again once the compositor releases it.
struct shm_buffer {
  struct wl_buffer* buffer;
  uint32_t* pixels;
  // The size at creation, which may no longer be the window's; it decides reuse and gives the
  // length to unmap.
  int32_t width, height;
  int busy;  // attached and not yet released
};

struct painter {
  struct wl_compositor* compositor;
  struct wl_shm* shm;
  struct xdg_wm_base* wm_base;
  struct wl_surface* surface;
  struct xdg_surface* xdg_surface;
  struct xdg_toplevel* toplevel;
  int32_t width, height;
  uint32_t colour;
  int configured;
  int cycling;
  int hidden;  // between "hide" and "show": nothing is painted
  int windowed;  // an ordinary window whose size is its own, not full-screen
  uint32_t index;  // of the frame painted last while cycling
  // The callback still awaited, or null. paint() asks for one only when it is null, so a repaint
  // from elsewhere cannot start a second chain of frames.
  struct wl_callback* frame;
  // Held by pointer because each buffer's listener keeps the address of its shm_buffer: growing
  // the vector moves the pointers, not the structs.
  std::vector<std::unique_ptr<shm_buffer>> buffers;
};

static void die(const char* why) {
  fprintf(stderr, "wayland-painter: %s\n", why);
  exit(1);
}

static void release_buffer(void* data, struct wl_buffer* buffer) {
  (void)buffer;
  static_cast<shm_buffer*>(data)->busy = 0;
}
static const struct wl_buffer_listener buffer_listener = {release_buffer};

// A free buffer of the window's size. Buffers are kept, not made per
// picture: a fresh 1080p one costs tens of milliseconds in page faults,
// which held the painter far below the compositor's rate.
static shm_buffer* free_buffer(struct painter* p) {
  // Drops free buffers left over from another window size. Busy ones stay whatever their size,
  // since the compositor may still read them; a later call drops them once they are released.
  std::erase_if(p->buffers, [p](const std::unique_ptr<shm_buffer>& b) {
    if (b->busy || (b->width == p->width && b->height == p->height)) return false;
    wl_buffer_destroy(b->buffer);
    munmap(b->pixels, (size_t)b->width * 4 * (size_t)b->height);
    return true;
  });
  for (const auto& b : p->buffers) {
    if (!b->busy && b->width == p->width && b->height == p->height) return b.get();
  }
  // Rows have no padding, which paint_frame() relies on: 1920 x 1080 gives a stride of 7680 and a
  // size of 8294400 bytes.
  const int32_t stride = p->width * 4;
  const size_t size = (size_t)stride * (size_t)p->height;
  const int fd = memfd_create("wayland-painter", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, (off_t)size) != 0) die("cannot make shared memory");
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) die("cannot map shared memory");
  struct wl_shm_pool* pool = wl_shm_create_pool(p->shm, fd, (int32_t)size);
  auto made = std::make_unique<shm_buffer>(
      shm_buffer{wl_shm_pool_create_buffer(pool, 0, p->width, p->height, stride, WL_SHM_FORMAT_XRGB8888),
                 static_cast<uint32_t*>(mapped), p->width, p->height, 0});
  // The buffer keeps the pool's memory alive in the compositor, and the mapping outlives the
  // descriptor, so neither is needed any longer.
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(made->buffer, &buffer_listener, made.get());
  p->buffers.push_back(std::move(made));
  return p->buffers.back().get();
}

static void paint(struct painter* p);

// Frame p->index of the workload, on a buffer of the window's size.
static void paint_frame(const painter* p, uint32_t* pixels) {
  // The code comes last so that it covers the bars. The bars span the whole width, so a reused
  // buffer needs no clearing: at width 640, frame 10 shifts them by 70 % 64 = 6 px, the first
  // covering -58 to 6 and the last 582 to 646.
  std::vector<workload::Rect> rects = workload::barRects(p->index, p->width, p->height);
  const std::vector<workload::Rect> code = workload::codeRects(p->index);
  rects.insert(rects.end(), code.begin(), code.end());
  for (const workload::Rect& rect : rects) {
    // Needed for the bars that stick out at either side, and for the code in a narrow window: its
    // 25 cells of 32 px take 800 px.
    const workload::Rect r = workload::clipped(rect, p->width, p->height);
    for (int y = r.y; y < r.y + r.h; ++y) {
      uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(p->width);
      std::fill(row + r.x, row + r.x + r.w, 0xff000000u | r.rgb);
    }
  }
}

static void frame_done(void* data, struct wl_callback* callback, uint32_t time) {
  (void)time;
  auto* p = static_cast<painter*>(data);
  wl_callback_destroy(callback);
  // Cleared before paint(), which asks for the next callback only when none is awaited; otherwise
  // the animation would stop here.
  p->frame = nullptr;
  if (!p->cycling) return;
  ++p->index;
  paint(p);
}
static const struct wl_callback_listener frame_listener = {frame_done};

static void paint(struct painter* p) {
  if (p->hidden) return;
  shm_buffer* target = free_buffer(p);
  if (p->cycling) {
    paint_frame(p, target->pixels);
  } else {
    std::fill(target->pixels, target->pixels + (size_t)p->width * (size_t)p->height, 0xff000000u | p->colour);
  }
  target->busy = 1;
  wl_surface_attach(p->surface, target->buffer, 0, 0);
  wl_surface_damage_buffer(p->surface, 0, 0, p->width, p->height);
  if (p->cycling && !p->frame) {
    p->frame = wl_surface_frame(p->surface);
    wl_callback_add_listener(p->frame, &frame_listener, p);
  }
  wl_surface_commit(p->surface);
}

static void ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {ping};

static void surface_configure(void* data, struct xdg_surface* surface, uint32_t serial) {
  auto* p = static_cast<painter*>(data);
  // The toplevel's configure event comes before this one, so p already holds the new size. The
  // acknowledgement has to go out before the commit in paint().
  xdg_surface_ack_configure(surface, serial);
  p->configured = 1;
  paint(p);
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

static void toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t width, int32_t height,
                               struct wl_array* states) {
  (void)toplevel;
  (void)states;
  auto* p = static_cast<painter*>(data);
  if (width > 0 && height > 0 && !p->windowed) {
    p->width = width;
    p->height = height;
  }
}
static void toplevel_close(void* data, struct xdg_toplevel* toplevel) {
  (void)data;
  (void)toplevel;
  exit(0);
}
static const struct xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close};

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)version;
  auto* p = static_cast<painter*>(data);
  if (strcmp(interface, wl_compositor_interface.name) == 0) {
    // Version 4 is the first with wl_surface_damage_buffer, which paint() calls.
    p->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    p->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
    p->wm_base = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(p->wm_base, &wm_base_listener, p);
  }
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

// Maps the window full-screen through the first configure cycle, which
// paints it.
static void map_window(struct painter* p, struct wl_display* display) {
  // A frame callback of the unmapped window may never come; the first
  // picture asks for a new one.
  if (p->frame) {
    wl_callback_destroy(p->frame);
    p->frame = nullptr;
  }
  p->configured = 0;
  if (!p->windowed) xdg_toplevel_set_fullscreen(p->toplevel, nullptr);
  wl_surface_commit(p->surface);
  while (!p->configured) {
    if (wl_display_dispatch(display) < 0) die("the compositor went away");
  }
}

// Takes one line of standard input; false at its end.
static int read_command(struct painter* p, struct wl_display* display) {
  char line[64];
  if (!fgets(line, sizeof line, stdin)) return 0;
  if (strncmp(line, "hide", 4) == 0) {
    p->hidden = 1;
    wl_surface_attach(p->surface, nullptr, 0, 0);
    wl_surface_commit(p->surface);
    return 1;
  }
  if (strncmp(line, "show", 4) == 0) {
    p->hidden = 0;
    map_window(p, display);
    return 1;
  }
  int width = 0, height = 0;
  if (sscanf(line, "size %dx%d", &width, &height) == 2 && width > 0 && height > 0) {
    p->width = width;
    p->height = height;
  } else if (strncmp(line, "cycle", 5) == 0) {
    p->cycling = 1;
    p->index = 0;
  } else {
    p->colour = (uint32_t)strtoul(line, nullptr, 16) & 0xffffffu;
  }
  paint(p);
  return 1;
}

int main(int argc, char** argv) {
  setvbuf(stdin, nullptr, _IOLBF, 0);
  struct painter p = {.width = 640, .height = 360, .colour = 0x000000};
  const char* title = nullptr;
  const char* app_id = nullptr;
  if (argc == 6 && strcmp(argv[1], "--window") == 0) {
    p.windowed = 1;
    title = argv[2];
    app_id = argv[3];
    p.width = atoi(argv[4]);
    p.height = atoi(argv[5]);
    if (p.width < 1 || p.height < 1) die("a window needs a size");
  } else if (argc != 1) {
    die("usage: tovek-wayland-painter [--window TITLE APP_ID WIDTH HEIGHT]");
  }
  struct wl_display* display = wl_display_connect(nullptr);
  if (!display) die("cannot connect to the compositor");
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &p);
  wl_display_roundtrip(display);
  if (!p.compositor || !p.shm || !p.wm_base) die("the compositor lacks wl_compositor, wl_shm or xdg_wm_base");
  p.surface = wl_compositor_create_surface(p.compositor);
  p.xdg_surface = xdg_wm_base_get_xdg_surface(p.wm_base, p.surface);
  xdg_surface_add_listener(p.xdg_surface, &surface_listener, &p);
  p.toplevel = xdg_surface_get_toplevel(p.xdg_surface);
  xdg_toplevel_add_listener(p.toplevel, &toplevel_listener, &p);
  if (title) xdg_toplevel_set_title(p.toplevel, title);
  if (app_id) xdg_toplevel_set_app_id(p.toplevel, app_id);
  map_window(&p, display);
  wl_display_roundtrip(display);
  printf("painted\n");
  fflush(stdout);

  struct pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  while (1) {
    while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
    wl_display_flush(display);
    if (poll(fds, 2, -1) < 0 && errno != EINTR) die("poll failed");
    if (fds[0].revents & POLLIN) {
      if (wl_display_read_events(display) < 0) die("the compositor went away");
    } else {
      wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) die("the compositor went away");
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      if (!read_command(&p, display)) return 0;
      wl_display_roundtrip(display);
      printf("painted\n");
      fflush(stdout);
    }
  }
}
