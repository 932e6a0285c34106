/*
 * Works out where the captured rectangle lands in the output frame and sends a message when the
 * rounded result differs from the previous one. update rounds, compares, remembers and then sends.
 * With diagnostics on, it also writes the values as text through list and diagnosticNumber.
 */
#include "pipeline/geometry.hpp"

#include <charconv>
#include <cmath>

namespace tovek {

namespace {

// Rounds to thousandths, so 12.34567 becomes 12.346 and differences lost in rounding cause no new
// message.
double r3(double v) { return std::round(v * 1000) / 1000; }

std::string list(const double* values, std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) text += (i ? ", " : "") + diagnosticNumber(values[i]);
  return text + "]";
}

}  // namespace

std::string diagnosticNumber(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // 3 becomes 3.0, while 1e+20, infinities and NaN stay as to_chars wrote them.
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

GeometryReport::GeometryReport(std::int64_t width, std::int64_t height, bool diagnostics, Send send,
                               Report report)
    : width_(width), height_(height), diagnostics_(diagnostics), send_(std::move(send)),
      report_(std::move(report)) {}

void GeometryReport::update(const FrameInfo& info, std::int64_t atUs) {
  const Rect& screen = info.screenRect;
  // The negated comparisons also refuse NaN, and they keep the divisions below away from zero.
  if (!(screen.width > 0) || !(screen.height > 0)) return;
  // The smaller ratio fits both sides: a 1000 by 500 area in a 1920 by 1080 output scales by 1.92,
  // giving content of 1920 by 960.
  const double scale = std::min(static_cast<double>(width_) / screen.width,
                                static_cast<double>(height_) / screen.height);
  const Values geometry = {r3(screen.x), r3(screen.y), r3(screen.width), r3(screen.height),
                           0, 0, r3(screen.width * scale), r3(screen.height * scale)};
  if (last_ == geometry) return;
  last_ = geometry;

  const auto object = [&](std::size_t at) {
    return Header{{"x", geometry[at]}, {"y", geometry[at + 1]},
                  {"width", geometry[at + 2]}, {"height", geometry[at + 3]}};
  };
  send_({{"kind", "geometry"}, {"atUs", atUs}, {"frame", object(0)}, {"content", object(4)}});

  if (diagnostics_) {
    const Rect& content = info.contentRect;
    const double reported[] = {content.x, content.y, content.width, content.height};
    std::string reportedText = list(reported, 4);
    reportedText.front() = '(';
    reportedText.back() = ')';
    report_("geometry at=" + std::to_string(atUs) + " frame=" + list(&geometry[0], 4) +
            " content=" + list(&geometry[4], 4) + " reportedContentRect=" + reportedText +
            " scaleFactor=Optional(" + diagnosticNumber(info.scaleFactor) + ")");
  }
}

}  // namespace tovek
