// Keeps an X screen changing every frame for capture benchmarks: a window
// over the whole screen whose striped pattern and colours move at the given
// rate until the process is killed.
// Usage: tovek-screen-animator FPS
#include <time.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  const long fps = argc > 1 ? std::atol(argv[1]) : 60;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const auto width = screen->width_in_pixels, height = screen->height_in_pixels;
  const xcb_window_t window = xcb_generate_id(connection);
  const std::uint32_t overrideRedirect[] = {1};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, overrideRedirect);
  xcb_map_window(connection, window);
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  xcb_create_gc(connection, gc, window, 0, nullptr);

  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (unsigned frame = 0;; ++frame) {
    // Bars 64 px wide drifting 7 px a frame, in colours that turn over time.
    for (int x = -64; x < width; x += 64) {
      const std::uint32_t colour = ((frame * 3 + static_cast<unsigned>(x)) * 0x010305u) & 0xffffffu;
      xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &colour);
      const xcb_rectangle_t bar = {static_cast<std::int16_t>(x + static_cast<int>(frame * 7 % 64)), 0, 64,
                                   height};
      xcb_poly_fill_rectangle(connection, window, gc, 1, &bar);
    }
    xcb_flush(connection);
    next.tv_nsec += 1'000'000'000 / fps;
    if (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    if (xcb_connection_has_error(connection)) return 0;
  }
}
