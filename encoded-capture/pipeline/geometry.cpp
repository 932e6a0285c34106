#include "pipeline/geometry.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace tovek {

namespace {

double r3(double v) { return std::round(v * 1000) / 1000; }

const nlohmann::json* entry(const nlohmann::json& info, const char* key) {
  if (!info.is_object()) return nullptr;
  const auto found = info.find(key);
  return found == info.end() ? nullptr : &*found;
}

std::string list(const double* values, std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) text += (i ? ", " : "") + diagnosticNumber(values[i]);
  return text + "]";
}

// The value's own text, in the generic optional notation.
std::string optionalText(const nlohmann::json* value) {
  if (value == nullptr) return "nil";
  if (value->is_number_float()) return "Optional(" + diagnosticNumber(value->get<double>()) + ")";
  return "Optional(" + value->dump() + ")";
}

}  // namespace

std::string diagnosticNumber(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::optional<Rect> rect(const nlohmann::json* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  double fields[4];
  const char* keys[] = {"X", "Y", "Width", "Height"};
  for (int i = 0; i < 4; ++i) {
    const auto found = value->find(keys[i]);
    if (found == value->end() || !found->is_number()) return std::nullopt;
    fields[i] = found->get<double>();
  }
  Rect r{fields[0], fields[1], fields[2], fields[3]};
  // The normalized form: width and height never negative.
  if (r.width < 0) {
    r.x += r.width;
    r.width = -r.width;
  }
  if (r.height < 0) {
    r.y += r.height;
    r.height = -r.height;
  }
  return r;
}

void emitGeometry(Encoder& encoder, const nlohmann::json& info) {
  const auto screen = rect(entry(info, kFrameInfoScreenRect));
  if (!screen || !(screen->width > 0) || !(screen->height > 0)) return;
  const double scale = std::min(static_cast<double>(encoder.outWidth) / screen->width,
                                static_cast<double>(encoder.outHeight) / screen->height);
  const std::vector<double> geometry = {
      r3(screen->x), r3(screen->y), r3(screen->width), r3(screen->height),
      0, 0, r3(screen->width * scale), r3(screen->height * scale)};
  if (encoder.lastGeometry && *encoder.lastGeometry == geometry) return;
  encoder.lastGeometry = geometry;

  const std::int64_t atUs = encoder.process.now();
  const auto object = [&](std::size_t at) {
    return nlohmann::json{{"x", geometry[at]}, {"y", geometry[at + 1]},
                          {"width", geometry[at + 2]}, {"height", geometry[at + 3]}};
  };
  encoder.emit({{"kind", "geometry"}, {"atUs", atUs}, {"frame", object(0)}, {"content", object(4)}});

  if (encoder.logGeometry) {
    const auto reported = rect(entry(info, kFrameInfoContentRect));
    std::string reportedText = "nil";
    if (reported) {
      const double values[] = {reported->x, reported->y, reported->width, reported->height};
      reportedText = list(values, 4);
      reportedText.front() = '(';
      reportedText.back() = ')';
    }
    encoder.process.errorLine("geometry at=" + std::to_string(atUs) + " frame=" + list(&geometry[0], 4) +
                              " content=" + list(&geometry[4], 4) + " reportedContentRect=" +
                              reportedText + " scaleFactor=" + optionalText(entry(info, kFrameInfoScaleFactor)));
  }
}

}  // namespace tovek
