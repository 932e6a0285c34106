// Where a captured window is on the screen and where its picture lies in the
// encoded frame, sent as "geometry" whenever the rounded values change.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "pipeline/transport.hpp"
#include "platform/capture.hpp"

namespace tovek {

class GeometryReport {
 public:
  using Send = std::function<void(const Header& message)>;
  using Report = std::function<void(const std::string& line)>;

  // For an output frame of width × height; with `diagnostics`, each message
  // is also described on a diagnostic line.
  GeometryReport(std::int64_t width, std::int64_t height, bool diagnostics, Send send, Report report);

  // Reports the geometry of one sample's frame information, seen at host
  // time `atUs`, when it changed. A window of no size is not reported.
  void update(const FrameInfo& info, std::int64_t atUs);

 private:
  using Values = std::array<double, 8>;  // frame x, y, w, h; content x, y, w, h
  std::int64_t width_;
  std::int64_t height_;
  bool diagnostics_;
  Send send_;
  Report report_;
  std::optional<Values> last_;
};

// A number as the diagnostic lines write it: shortest exact form, ".0" after
// whole numbers.
std::string diagnosticNumber(double value);

}  // namespace tovek
