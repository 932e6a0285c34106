#include "platform/wayland/recording_request.hpp"

namespace tovek {

namespace {

// Long enough for a person to answer the desktop's dialog.
constexpr int kAnswerTimeoutSeconds = 600;

}  // namespace

void requestRecording(PortalSource source, const RestoreTokenStore& store) {
  PortalSession session;
  // Asked before any dialog: the wlroots portal, for one, casts no windows.
  if (source == PortalSource::window && !session.offersWindows()) {
    throw PortalError("the screen cast portal of this desktop offers no windows");
  }
  const PortalGrant grant =
      session.start({.source = source, .showCursor = true, .restoreToken = store.load()}, kAnswerTimeoutSeconds);
  if (!grant.restoreToken) throw PortalError("the portal gave no restore token, so the choice cannot be kept");
  store.save(*grant.restoreToken);
}

}  // namespace tovek
