// Test-only: a person's keyboard and pointer on a headless GNOME Shell,
// through Mutter's remote-desktop interface, so that a test can answer a
// dialog the way a person would. The remote-desktop session is linked to a
// screen cast of the monitor, which absolute pointer motion needs; both end
// with this object (Mutter ends them when the connection closes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tovek::testing {

class MutterRemoteInput {
 public:
  // Connects to the bus at `busAddress` and starts the session on the
  // monitor `connector`; throws std::runtime_error when Mutter refuses.
  MutterRemoteInput(const std::string& busAddress, const std::string& connector);
  ~MutterRemoteInput();
  MutterRemoteInput(const MutterRemoteInput&) = delete;
  MutterRemoteInput& operator=(const MutterRemoteInput&) = delete;

  // Presses and releases the key of an X keysym (e.g. 0xff09 for Tab).
  void key(std::uint32_t keysym);
  // Moves the pointer to (x, y) in monitor pixels and clicks the left button.
  void click(double x, double y);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tovek::testing
