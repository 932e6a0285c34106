// `tovek-encoded-capture --request-screen-recording` and
// `--request-window-recording`: asks the ScreenCast portal once, with the
// desktop's own dialog, and keeps the restore token that lets later runs
// record the chosen screen or window without one.
#pragma once

#include "platform/wayland/portal_session.hpp"
#include "platform/wayland/restore_token_store.hpp"

namespace tovek {

// Returns once the token of a grant of `source` is stored in `store`;
// raises std::runtime_error with one line saying why not otherwise.
void requestRecording(PortalSource source, const RestoreTokenStore& store);

}  // namespace tovek
