// Draws one workload of the capture benchmark on the X display in DISPLAY
// until killed, every frame a pure function of its index N
// (workload_content.hpp), with N as a block code at the top-left corner:
//   idle     a textured wallpaper and a clock; N counts seconds and the
//            screen changes once a second
//   typing   an editor with some text, one glyph more every 2 frames at a
//            cursor; N counts frames
//   scroll   a full screen of small text scrolling 3 px a frame under a
//            colour patch moving 12 px a frame, back to the first page every
//            40 frames; N counts frames
//   switch   a page of text and a desktop with windows in turn, each still
//            for 1.5 s; N counts frames
//   video    the wallpaper with a video-like window (a third of the screen
//            each way, centred) animated at FPS; N counts frames
//   full     tovek-screen-animator's full-screen bars at FPS; N counts frames
//   pan      a full-screen textured picture panning at FPS (copied each frame
//            from a larger pixmap); N counts frames
//   overlay  the wallpaper, and the code alone in a small window kept on top
//            (for terminals started after it); N counts seconds, like a
//            panel clock: a counter changing at FPS would make a terminal
//            that prints now and then a screen that changes every frame
// N is taken from the clock (frames or seconds since the start), so a client
// that falls behind skips indices instead of drifting. Prints "ready START
// PERIOD" on standard output once the first frame is on the screen: START the
// CLOCK_MONOTONIC_RAW microseconds (the clock of the capture program's
// commands) at index 0, PERIOD the frames between scene cuts, 0 where they
// come unevenly or not at all.
// Pictures used at more than one frame are uploaded once into pixmaps and
// copied from there, so that drawing costs the X server about what an
// application's own drawing would.
// Usage: tovek-workload-content MODE FPS
#include <time.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/workload_content.hpp"

namespace {

xcb_connection_t* connection;

void fill(xcb_drawable_t target, xcb_gcontext_t gc, const std::vector<workload::Rect>& rects, int dx = 0,
          int dy = 0) {
  for (const auto& r : rects) {
    xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &r.rgb);
    const xcb_rectangle_t rect = {static_cast<std::int16_t>(r.x - dx), static_cast<std::int16_t>(r.y - dy),
                                  static_cast<std::uint16_t>(r.w), static_cast<std::uint16_t>(r.h)};
    xcb_poly_fill_rectangle(connection, target, gc, 1, &rect);
  }
}

// Puts WIDTH x HEIGHT pixels made by PIXEL(x, y) at (X, Y), in strips that fit
// a request without BIG-REQUESTS.
template <typename Pixel>
void putPixels(xcb_drawable_t target, xcb_gcontext_t gc, std::uint8_t depth, int x, int y, int width, int height,
               Pixel pixel) {
  const int rows = std::max(1, 250000 / (width * 4));
  std::vector<std::uint32_t> strip(static_cast<std::size_t>(width) * rows);
  for (int top = 0; top < height; top += rows) {
    const int n = std::min(rows, height - top);
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < width; ++i) strip[static_cast<std::size_t>(j) * width + i] = pixel(i, top + j);
    }
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, target, gc, static_cast<std::uint16_t>(width),
                  static_cast<std::uint16_t>(n), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y + top), 0,
                  depth, static_cast<std::uint32_t>(n * width * 4), reinterpret_cast<const std::uint8_t*>(strip.data()));
  }
}

xcb_pixmap_t pixmapOf(xcb_drawable_t like, xcb_gcontext_t gc, std::uint8_t depth, const workload::Canvas& canvas) {
  const xcb_pixmap_t pixmap = xcb_generate_id(connection);
  xcb_create_pixmap(connection, depth, pixmap, like, static_cast<std::uint16_t>(canvas.width),
                    static_cast<std::uint16_t>(canvas.height));
  putPixels(pixmap, gc, depth, 0, 0, canvas.width, canvas.height, [&](int x, int y) { return canvas.at(x, y); });
  return pixmap;
}

void copy(xcb_drawable_t from, xcb_drawable_t to, xcb_gcontext_t gc, int fromX, int fromY, int x, int y, int w, int h) {
  xcb_copy_area(connection, from, to, gc, static_cast<std::int16_t>(fromX), static_cast<std::int16_t>(fromY),
                static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
                static_cast<std::uint16_t>(h));
}

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  workload::Mode mode{};
  if (argc != 3 || !workload::parseMode(argv[1], mode) || std::atoi(argv[2]) < 1) {
    std::fprintf(stderr, "usage: tovek-workload-content %s FPS\n", workload::kModeNames);
    return 1;
  }
  const int fps = std::atoi(argv[2]);
  connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const int width = screen->width_in_pixels, height = screen->height_in_pixels;
  const std::uint8_t depth = screen->root_depth;
  const std::uint32_t overrideRedirect[] = {1};
  auto window = [&](int x, int y, int w, int h) {
    const xcb_window_t id = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, id, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                      overrideRedirect);
    xcb_map_window(connection, id);
    return id;
  };
  const xcb_window_t main = window(0, 0, width, height);
  const xcb_window_t code = window(0, 0, workload::kCodeWidth, workload::kCodeHeight);
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  xcb_create_gc(connection, gc, main, 0, nullptr);
  free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

  // The pictures to copy from: the panning texture, the scrolling page and
  // its patch, the two screens to switch between, the typed glyphs, the
  // video's frame.
  xcb_pixmap_t texture = 0, second = 0, glyphs = 0;
  const workload::Area videoArea = workload::videoArea(width, height);
  const workload::TypingArea typing = workload::typingArea(width, height);
  std::vector<int> typed;
  switch (mode) {
    case workload::Mode::Pan: {
      workload::Canvas pan(width + workload::kPanMarginX, height + workload::kPanMarginY);
      pan.paint([&](int x, int y) { return workload::panPixel(x, y, width, height); });
      texture = pixmapOf(main, gc, depth, pan);
      break;
    }
    case workload::Mode::Scroll:
      texture = pixmapOf(main, gc, depth, workload::scrollPage(width, height));
      second = pixmapOf(main, gc, depth, workload::colourPatch());
      break;
    case workload::Mode::Switch:
      texture = pixmapOf(main, gc, depth, workload::textPage(width, height));
      second = pixmapOf(main, gc, depth, workload::desktopScreen(width, height));
      break;
    case workload::Mode::Typing: {
      workload::Canvas atlas(workload::kGlyphs * workload::kGlyphWidth, workload::kGlyphHeight,
                             workload::kEditorGround);
      for (int g = 0; g < workload::kGlyphs; ++g) {
        workload::drawGlyph(atlas, g, g * workload::kGlyphWidth, 0, workload::kEditorInk);
      }
      glyphs = pixmapOf(main, gc, depth, atlas);
      texture = pixmapOf(main, gc, depth, workload::editorGround(width, height));
      typed = workload::typedText(typing);
      break;
    }
    case workload::Mode::Full: break;
    case workload::Mode::Video: {
      // Each frame is drawn off screen and shown in one copy, as a player
      // shows it. Drawn on screen strip by strip, a grab between two strips
      // mixed two frames: on a busy machine 76 of 601 frames of a take at 60
      // read under 40 dB, none shown whole.
      texture = xcb_generate_id(connection);
      xcb_create_pixmap(connection, depth, texture, main, static_cast<std::uint16_t>(videoArea.w),
                        static_cast<std::uint16_t>(videoArea.h));
      [[fallthrough]];
    }
    default:
      putPixels(main, gc, depth, 0, 0, width, height,
                [&](int x, int y) { return workload::wallpaper(x, y, width, height); });
  }
  // What the typing workload shows: typed cells, and whether the editor needs
  // drawing afresh.
  int shown = -1;
  const double start = now();
  const double step = workload::countsSeconds(mode) ? 1.0 : 1.0 / fps;
  long last = -1;
  bool announced = false;
  for (;;) {
    const long n = static_cast<long>((now() - start) / step);
    if (n != last) {
      const auto index = static_cast<std::uint32_t>(n);
      switch (mode) {
        case workload::Mode::Idle: fill(main, gc, workload::clockRects(index, width, height)); break;
        case workload::Mode::Full: fill(main, gc, workload::barRects(index, width, height)); break;
        case workload::Mode::Pan: {
          const workload::Area at = workload::panOffset(index);
          copy(texture, main, gc, at.x, at.y, 0, 0, width, height);
          break;
        }
        case workload::Mode::Scroll: {
          copy(texture, main, gc, 0, workload::scrollOffset(index), 0, 0, width, height);
          const workload::Area at = workload::patchArea(index, width, height);
          copy(second, main, gc, 0, 0, at.x, at.y, at.w, at.h);
          break;
        }
        case workload::Mode::Switch:
          if (last < 0 ||
              workload::switchScreen(index, fps) != workload::switchScreen(static_cast<std::uint32_t>(last), fps)) {
            copy(workload::switchScreen(index, fps) == 0 ? texture : second, main, gc, 0, 0, 0, 0, width, height);
          }
          break;
        case workload::Mode::Typing: {
          // Only what changed: the cursor's old place, the glyphs typed since,
          // the cursor; all of it again when the typing area starts over.
          const int count = workload::typedCount(index, typing);
          if (count < shown || shown < 0) {
            copy(texture, main, gc, 0, 0, 0, 0, width, height);
            shown = 0;
          }
          const workload::Rect old = workload::cursorRect(shown, typing);
          fill(main, gc, {{old.x, old.y, old.w, old.h, workload::kEditorGround}});
          for (; shown < count; ++shown) {
            const int g = typed[static_cast<std::size_t>(shown)];
            const workload::Area cell = workload::typedCell(shown, typing);
            if (g != workload::kSpace) {
              copy(glyphs, main, gc, g * workload::kGlyphWidth, 0, cell.x, cell.y, cell.w, cell.h);
            }
          }
          fill(main, gc, {workload::cursorRect(count, typing)});
          break;
        }
        case workload::Mode::Video:
          putPixels(texture, gc, depth, 0, 0, videoArea.w, videoArea.h,
                    [&](int x, int y) { return workload::videoPixel(index, x, y, videoArea.w, videoArea.h); });
          copy(texture, main, gc, 0, 0, videoArea.x, videoArea.y, videoArea.w, videoArea.h);
          break;
        case workload::Mode::Overlay: {
          const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
          xcb_configure_window(connection, code, XCB_CONFIG_WINDOW_STACK_MODE, above);
          break;
        }
      }
      fill(code, gc, workload::codeRects(index));
      xcb_flush(connection);
      last = n;
      if (!announced) {
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        std::printf("ready %lld %u\n", static_cast<long long>(start * 1e6), workload::scenePeriod(mode, fps));
        std::fflush(stdout);
        announced = true;
      }
    }
    if (xcb_connection_has_error(connection)) return 0;
    const double next = start + static_cast<double>(last + 1) * step;
    const double wait = next - now();
    if (wait > 0) {
      timespec ts{static_cast<time_t>(wait), static_cast<long>((wait - static_cast<double>(static_cast<time_t>(wait))) * 1e9)};
      nanosleep(&ts, nullptr);
    }
  }
}
