/*
 * Walks the frames once, carrying forward whether a config was seen and where the last packet
 * ended, and records breaches as non-fatal expectations, so one run can report several.
 */
#include "support/stream_checks.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tovek::testing {

void expectWellFormedStream(const std::vector<Frame>& frames) {
  bool configured = false;
  std::optional<std::int64_t> end;  // of the last packet
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto& header = frames[i].header;
    const std::string kind = header["kind"];
    SCOPED_TRACE("frame " + std::to_string(i) + ": " + header.dump());
    EXPECT_EQ(kind == "ready", i == 0);
    if (kind == "config") configured = true;
    if (kind == "packet") {
      EXPECT_TRUE(configured);
      const std::int64_t pts = header["ptsUs"];
      const std::int64_t duration = header["durationUs"];
      EXPECT_GE(duration, 1);
      if (end) {
        // A packet at 1000 lasting 500 requires the next at exactly 1500: neither a gap nor an
        // overlap passes.
        EXPECT_EQ(pts, *end);
      }
      end = pts + duration;
    }
    if (kind == "end") {
      EXPECT_EQ(i, frames.size() - 1);
      if (end) {
        EXPECT_EQ(header["endUs"], *end);
      }
    }
  }
}

}  // namespace tovek::testing
