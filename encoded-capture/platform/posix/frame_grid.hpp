// Instants start + k × period on CLOCK_MONOTONIC, the one grid both the
// capture thread and the pacing timer wake on. Whoever falls behind serves
// one late instant and then rejoins the grid, rather than catching up with a
// burst.
#pragma once

#include <cstdint>
#include <optional>

namespace tovek {

class FrameGrid {
 public:
  FrameGrid(std::int64_t startNs, std::int64_t periodNs) : startNs_(startNs), periodNs_(periodNs) {}
  std::int64_t start() const { return startNs_; }
  // The first grid point (k ≥ 1) after both the instant just served and `nowNs`.
  std::int64_t next(std::int64_t servedNs, std::int64_t nowNs) const;

 private:
  std::int64_t startNs_;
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
