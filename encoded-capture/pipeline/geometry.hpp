// Where a captured window is on the screen and where its picture lies in the
// encoded frame, sent as "geometry" whenever the rounded values change.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "pipeline/encoder.hpp"
#include "platform/capture.hpp"

namespace tovek {

// A rectangle from its dictionary form; none for anything else.
std::optional<Rect> rect(const nlohmann::json* value);

// Reports the geometry of one sample's frame information when it changed.
void emitGeometry(Encoder& encoder, const nlohmann::json& info);

// A number as the diagnostic lines write it: shortest exact form, ".0" after
// whole numbers.
std::string diagnosticNumber(double value);

}  // namespace tovek
