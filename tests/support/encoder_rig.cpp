/*
 * Turns a raised CaptureError into its message; exceptions of other types pass through to the
 * caller.
 */
#include "support/encoder_rig.hpp"

#include "base/errors.hpp"

namespace tovek::testing {

std::string raisedMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const CaptureError& error) {
    return error.message;
  }
  return "";
}

}  // namespace tovek::testing
