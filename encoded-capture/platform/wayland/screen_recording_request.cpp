#include "platform/wayland/screen_recording_request.hpp"

#include "platform/wayland/portal_session.hpp"

namespace tovek {

namespace {

// Long enough for a person to answer the desktop's dialog.
constexpr int kAnswerTimeoutSeconds = 600;

}  // namespace

void requestScreenRecording(const RestoreTokenStore& store) {
  PortalSession session;
  const PortalGrant grant = session.start({.showCursor = true, .restoreToken = store.load()}, kAnswerTimeoutSeconds);
  if (!grant.restoreToken) throw PortalError("the portal gave no restore token, so the choice cannot be kept");
  store.save(*grant.restoreToken);
}

}  // namespace tovek
