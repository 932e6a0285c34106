/*
 * Asks the compositor for its outputs through libwayland's callbacks. The registry announces
 * globals, onGlobal binds each wl_output and appends an entry, and onMode fills in that entry's
 * size. The callbacks run inside the two round trips, on the calling thread, so the list needs no
 * lock.
 */
#include "wayland_outputs.hpp"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "target_size.hpp"

namespace tovek::record {

namespace {

struct Output {
  wl_output* proxy = nullptr;
  Size size{0, 0};
};

void onMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
  // An output may announce several modes; only one flagged as current counts.
  if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) static_cast<Output*>(data)->size = {width, height};
}
void onGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
                const char*, std::int32_t) {}
void onDone(void*, wl_output*) {}
void onScale(void*, wl_output*, std::int32_t) {}
// Each slot needs a function, even an empty one, as libwayland cannot dispatch an event to a null
// handler. These four are wl_output's events at version 2, the version onGlobal binds.
const wl_output_listener kOutputListener = {onGeometry, onMode, onDone, onScale};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, wl_output_interface.name) != 0) return;
  auto& outputs = *static_cast<std::vector<std::unique_ptr<Output>>*>(data);
  // On the heap, because the listener keeps this address while the vector may move its elements as
  // it grows.
  auto output = std::make_unique<Output>();
  output->proxy = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
  wl_output_add_listener(output->proxy, &kOutputListener, output.get());
  outputs.push_back(std::move(output));
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

}  // namespace

std::vector<Size> waylandOutputSizes() {
  std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> display(wl_display_connect(nullptr),
                                                                        &wl_display_disconnect);
  if (!display) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    throw TargetError(std::string("cannot connect to the Wayland display ") +
                      (name != nullptr ? name : "(WAYLAND_DISPLAY is not set)"));
  }
  std::vector<std::unique_ptr<Output>> outputs;
  wl_registry* registry = wl_display_get_registry(display.get());
  wl_registry_add_listener(registry, &kRegistryListener, &outputs);
  // One round trip for the globals, one for the outputs' modes.
  const bool answered = wl_display_roundtrip(display.get()) >= 0 && wl_display_roundtrip(display.get()) >= 0;
  std::vector<Size> sizes;
  for (const auto& output : outputs) {
    // The width stays 0 when no current mode arrived, and such an output is left out.
    if (output->size.width > 0) sizes.push_back(output->size);
    wl_output_destroy(output->proxy);
  }
  wl_registry_destroy(registry);
  // Thrown only after the proxies are destroyed, as they must go before the display disconnects.
  if (!answered) throw TargetError("the Wayland compositor broke the connection");
  return sizes;
}

}  // namespace tovek::record
