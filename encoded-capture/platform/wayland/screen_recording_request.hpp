// `tovek-encoded-capture --request-screen-recording`: asks the ScreenCast
// portal once, with the desktop's own dialog, and keeps the restore token
// that lets later runs record without one.
#pragma once

#include "platform/wayland/restore_token_store.hpp"

namespace tovek {

// Returns once the token is stored; raises std::runtime_error with one line
// saying why not otherwise.
void requestScreenRecording(const RestoreTokenStore& store);

}  // namespace tovek
