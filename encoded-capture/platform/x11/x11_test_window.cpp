/*
 * Creates a window on a connection of its own and keeps recolouring it from a thread. The
 * constructor sets all properties before mapping and starts the thread last, when the connection
 * and window ID it uses are in place. Only the atomic flag changes after that, and the destructor
 * raises it and joins.
 */
#include "platform/x11/x11_test_window.hpp"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "base/errors.hpp"
#include "platform/x11/x11_atoms.hpp"

namespace tovek {

namespace {

constexpr const char* kTitle = "tovek-encoded-capture-test";

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  const x11::Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// `format` is the number of bits per item and `count` the number of items, not bytes: the title
// passes 8 and its length, the process ID 32 and 1.
void setProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                 std::uint8_t format, std::uint32_t count, const void* data) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, format, count, data);
}

}  // namespace

std::uint32_t testWindowColour(double hue) {
  const double s = 0.8, v = 0.9;
  const double h = hue * 6;
  // The remainder folds a hue of 1 back to the start: h = 6 gives sector 0, the same colour as hue
  // 0.
  const int sector = static_cast<int>(std::floor(h)) % 6;
  const double f = h - std::floor(h);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  // One row per sixth of the colour circle. Hue 0.5 gives h = 3 and f = 0, so row 3 is (0.18, 0.9,
  // 0.9), which rounds to 46, 230, 230 and packs to 0x2EE6E6.
  const double rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  const auto channel = [](double x) { return static_cast<std::uint32_t>(std::lround(x * 255)); };
  return channel(rgb[sector][0]) << 16 | channel(rgb[sector][1]) << 8 | channel(rgb[sector][2]);
}

X11TestWindow::X11TestWindow() {
  int screenNumber = 0;
  connection_ = x11::connectToServer(nullptr, &screenNumber);
  xcb_connection_t* c = connection_.get();
  if (c == nullptr) throw PlatformError("org.tovek.x11", 1, "No connection to the X server");
  const xcb_screen_t* screen = x11::screenOf(c, screenNumber);
  window_ = xcb_generate_id(c);
  const std::uint32_t values[] = {screen->white_pixel};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 120, 160, 320, 240, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);

  const x11::Atoms atoms = x11::internAtoms(c);
  const auto titleLength = static_cast<std::uint32_t>(std::strlen(kTitle));
  setProperty(c, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, titleLength, kTitle);
  // The title is stored twice, since window managers and tools may read either the older property
  // or the UTF-8 one.
  setProperty(c, window_, atoms.netWmName, atoms.utf8String, 8, titleLength, kTitle);
  const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
  setProperty(c, window_, atoms.netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
  // WM_NORMAL_HINTS: user position, program position, minimum and maximum size
  // equal, so the window keeps its size.
  std::uint32_t sizeHints[18] = {};
  // The first item is a bit set that tells the window manager which of the later items to heed.
  sizeHints[0] = 1 | 4 | 16 | 32;
  sizeHints[1] = 120;
  sizeHints[2] = 160;
  // Items 5 and 6 are the minimum width and height, 7 and 8 the maximum.
  sizeHints[5] = sizeHints[7] = 320;
  sizeHints[6] = sizeHints[8] = 240;
  setProperty(c, window_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, sizeHints);
  // WM_HINTS: the window never takes the input focus.
  const std::uint32_t wmHints[9] = {1, 0};
  setProperty(c, window_, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);
  // Motif hints: moving is the only function; a border and a title bar.
  const std::uint32_t motifHints[5] = {1 | 2, 4, 2 | 8, 0, 0};
  const xcb_atom_t motif = internAtom(c, "_MOTIF_WM_HINTS");
  setProperty(c, window_, motif, motif, 32, 5, motifHints);

  // Mapped only now, so that a window manager finds the hints complete when it first handles the
  // window.
  xcb_map_window(c, window_);
  const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
  xcb_configure_window(c, window_, XCB_CONFIG_WINDOW_STACK_MODE, above);
  // Requests sit in xcb's buffer until flushed, and no reply is awaited here that would push them
  // out.
  xcb_flush(c);
  colours_ = std::thread([this] { stepColours(); });
}

X11TestWindow::~X11TestWindow() {
  stopping_ = true;
  // Members are destroyed after this body, so joining here keeps the connection open until the
  // thread has stopped using it. The wait can last for the rest of a 100 ms step.
  if (colours_.joinable()) colours_.join();
}

void X11TestWindow::stepColours() {
  xcb_connection_t* c = connection_.get();
  double hue = 0;
  auto next = std::chrono::steady_clock::now();
  while (!stopping_ && xcb_connection_has_error(c) == 0) {
    // The deadline advances from the previous deadline, not from the current time, so time spent
    // drawing does not add up to drift.
    next += std::chrono::milliseconds(100);
    std::this_thread::sleep_until(next);
    // Steps of 0.05 go round the circle in 20 steps, about two seconds.
    hue = std::fmod(hue + 0.05, 1.0);
    const std::uint32_t pixel[] = {testWindowColour(hue)};
    xcb_change_window_attributes(c, window_, XCB_CW_BACK_PIXEL, pixel);
    // A new background pixel does not repaint by itself; clearing does. Zero width and height
    // extend the area to the window's far edges.
    xcb_clear_area(c, 0, window_, 0, 0, 0, 0);
    xcb_flush(c);
  }
}

}  // namespace tovek
