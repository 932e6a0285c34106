// Instants origin + k × period on CLOCK_MONOTONIC, the one grid both the
// capture thread and the pacing timer wake on: the timer anchors it where it
// starts and the capture thread's pacer follows, so that each tick finds the
// picture captured on the instant before. On grids of their own the two beat:
// at 60 fps up to a fifth of the pictures came out twice or not at all when
// the capture finished about as a tick fell. Whoever falls behind serves one
// late instant and then rejoins the grid, rather than catching up with a
// burst.
#pragma once

#include <cstdint>
#include <optional>

namespace tovek {

class FrameGrid {
 public:
  explicit FrameGrid(std::int64_t periodNs) : periodNs_(periodNs) {}
  // Moves the instants of every grid to `originNs` + k × period.
  static void anchor(std::int64_t originNs);
  // The first grid point after both the instant just served (on the grid or
  // not: a first one served at once) and `nowNs`.
  std::int64_t next(std::int64_t servedNs, std::int64_t nowNs) const;

 private:
  std::int64_t periodNs_;
};

// Sleeps from one grid point to the next; the first wait returns at once.
class FramePacer {
 public:
  explicit FramePacer(std::int64_t periodNs);
  void waitNext();

 private:
  FrameGrid grid_;
  std::optional<std::int64_t> served_;
};

}  // namespace tovek
