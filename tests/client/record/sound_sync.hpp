// Sound against picture on the private Wayland desktop: a player that clicks
// into the desktop's sink and says when, and the clicks and the screen's
// flashes read back from a recording.
#pragma once

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "support/spawn.hpp"
#include "support/wayland_desktop.hpp"

namespace tovek::testing {

std::int64_t rawClockUs();
void sleepUntilRawUs(std::int64_t hostUs);

// The desktop's variables, without DISPLAY and TOVEK_ENCODED_CAPTURE.
EnvironmentChanges desktopChanges(const WaylandDesktop& desktop);

// A null sink as the desktop's only output, so that its monitor carries what
// is played. Throws when PipeWire refuses it.
void addSink(const WaylandDesktop& desktop);

// tovek-click-player as a child; its "click HOST_US" lines are read here.
class ClickPlayer {
 public:
  ClickPlayer(const WaylandDesktop& desktop, int intervalMs);
  ~ClickPlayer();
  ClickPlayer(const ClickPlayer&) = delete;
  ClickPlayer& operator=(const ClickPlayer&) = delete;
  // The host time of the next click not before `notBeforeUs`.
  std::int64_t nextClick(std::int64_t notBeforeUs = 0);

 private:
  SpawnedChild child_;
  std::FILE* input_ = nullptr;
};

// Flashes the desktop white for 150 ms at `hostUs`; returns how long after
// `hostUs` the compositor had the white picture (a loaded machine wakes this
// thread late or paints slowly, which no recorder can be blamed for).
std::int64_t flashAt(WaylandDesktop& desktop, std::int64_t hostUs);

// Where the decoded sound's clicks begin, in seconds of the file; the
// decoder's messages go to `messages`.
std::vector<double> soundClicks(const std::string& path, std::string& messages);
// Where the decoded picture turns bright, in seconds of the file.
std::vector<double> pictureFlashes(const std::string& path);

struct FlashOffset {
  double atSeconds;  // the flash, in the file
  double offsetSeconds;  // the flash less its nearest click
};
std::vector<FlashOffset> flashOffsets(const std::vector<double>& flashes, const std::vector<double>& clicks);

}  // namespace tovek::testing
