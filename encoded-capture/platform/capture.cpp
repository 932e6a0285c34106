/*
 * Turns a rectangle into a JSON object with capitalised keys.
 */
#include "platform/capture.hpp"

namespace tovek {

nlohmann::json rectDictionary(const Rect& rect) {
  return {{"X", rect.x}, {"Y", rect.y}, {"Width", rect.width}, {"Height", rect.height}};
}

}  // namespace tovek
