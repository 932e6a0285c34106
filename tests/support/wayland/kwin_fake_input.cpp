// A person's pointer on a private KWin, for the end-to-end tests only:
// sends the events its arguments name through KWin's
// org_kde_kwin_fake_input protocol and exits once KWin has them.
//   click X Y       move the pointer to X,Y on the output and press the left button
//   wait MS         pause, as a person does between two actions
// KWin offers the protocol only to a program whose .desktop file lists it
// in X-KDE-Wayland-Interfaces and whose Exec is this program's own path.
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <wayland-client.h>

#include "fake-input-client-protocol.h"

namespace {

constexpr uint32_t kFakeInputVersion = 3;  // pointer_motion_absolute arrived in version 3

struct Globals {
  org_kde_kwin_fake_input* input = nullptr;
};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= kFakeInputVersion) {
    static_cast<Globals*>(data)->input = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, kFakeInputVersion));
  }
}

void globalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener{global, globalRemove};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "kwin-fake-input: %s\n", why.c_str());
  std::exit(1);
}

int number(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0') fail(std::string("not a number: ") + text);
  return int(value);
}

}  // namespace

int main(int argc, char** argv) {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) fail("no Wayland display");
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  wl_display_roundtrip(display);
  if (globals.input == nullptr) fail("the compositor offers this program no org_kde_kwin_fake_input");
  org_kde_kwin_fake_input_authenticate(globals.input, "tovek tests", "a person at the test desktop");

  for (int i = 1; i < argc; ++i) {
    const std::string action = argv[i];
    if (action == "click" && i + 2 < argc) {
      const int x = number(argv[++i]);
      const int y = number(argv[++i]);
      org_kde_kwin_fake_input_pointer_motion_absolute(globals.input, wl_fixed_from_int(x), wl_fixed_from_int(y));
      org_kde_kwin_fake_input_button(globals.input, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
      org_kde_kwin_fake_input_button(globals.input, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    } else if (action == "wait" && i + 1 < argc) {
      wl_display_roundtrip(display);
      ::usleep(useconds_t(number(argv[++i])) * 1000);
    } else {
      fail("unknown action " + action);
    }
  }
  if (wl_display_roundtrip(display) < 0) fail("the compositor closed the connection");
  org_kde_kwin_fake_input_destroy(globals.input);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
