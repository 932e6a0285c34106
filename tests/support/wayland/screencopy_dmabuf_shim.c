// A workaround for the test rig's missing GPU, not part of the product:
// preloaded into xdg-desktop-portal-wlr only. Its 0.7 release refuses to
// start a cast unless the compositor announces a DMA-BUF format beside each
// shared-memory one, which a GPU-less sway never does. This wraps the
// screencopy frame listener so that every shared-memory "buffer" event is
// followed by a "linux_dmabuf" event of the same size; the portal then still
// hands out shared memory, as no GPU can allocate anything else.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

#include <wayland-client-core.h>

// The layout of zwlr_screencopy_frame_v1_listener (version 3).
struct frame_listener {
  void (*buffer)(void*, void*, uint32_t format, uint32_t width, uint32_t height, uint32_t stride);
  void (*flags)(void*, void*, uint32_t);
  void (*ready)(void*, void*, uint32_t, uint32_t, uint32_t);
  void (*failed)(void*, void*);
  void (*damage)(void*, void*, uint32_t, uint32_t, uint32_t, uint32_t);
  void (*linux_dmabuf)(void*, void*, uint32_t format, uint32_t width, uint32_t height);
  void (*buffer_done)(void*, void*);
};

// The portal registers one static listener for every frame.
static const struct frame_listener* original;

// DRM_FORMAT_XRGB8888.
static const uint32_t kDmabufFormat = 0x34325258;

static void buffer(void* data, void* frame, uint32_t format, uint32_t width, uint32_t height,
                   uint32_t stride) {
  original->buffer(data, frame, format, width, height, stride);
  original->linux_dmabuf(data, frame, kDmabufFormat, width, height);
}
static void flags(void* d, void* f, uint32_t a) { original->flags(d, f, a); }
static void ready(void* d, void* f, uint32_t a, uint32_t b, uint32_t c) { original->ready(d, f, a, b, c); }
static void failed(void* d, void* f) { original->failed(d, f); }
static void damage(void* d, void* f, uint32_t a, uint32_t b, uint32_t c, uint32_t e) {
  original->damage(d, f, a, b, c, e);
}
static void linux_dmabuf(void* d, void* f, uint32_t a, uint32_t b, uint32_t c) {
  original->linux_dmabuf(d, f, a, b, c);
}
static void buffer_done(void* d, void* f) { original->buffer_done(d, f); }

static const struct frame_listener wrapped = {buffer, flags, ready, failed, damage, linux_dmabuf, buffer_done};

int wl_proxy_add_listener(struct wl_proxy* proxy, void (**implementation)(void), void* data) {
  static int (*next)(struct wl_proxy*, void (**)(void), void*);
  if (!next) next = (int (*)(struct wl_proxy*, void (**)(void), void*))dlsym(RTLD_NEXT, "wl_proxy_add_listener");
  if (strcmp(wl_proxy_get_class(proxy), "zwlr_screencopy_frame_v1") == 0) {
    original = (const struct frame_listener*)implementation;
    implementation = (void (**)(void))&wrapped;
  }
  return next(proxy, implementation, data);
}
