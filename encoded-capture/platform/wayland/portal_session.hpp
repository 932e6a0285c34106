// A screen cast session of the org.freedesktop.portal.ScreenCast portal:
// CreateSession, SelectSources, Start and OpenPipeWireRemote over the session
// bus. The session lives as long as this object: the portal ends a cast when
// the connection that made it closes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovek {

// The portal refused or failed; `what` is one line for a person.
struct PortalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The portal gave no answer in time: it may be waiting for a person at its
// dialog, which was closed unanswered.
struct PortalTimeout : PortalError {
  using PortalError::PortalError;
};

struct PortalStream {
  std::uint32_t nodeID = 0;  // the PipeWire node
  // Position and size in the compositor's logical space; zero when the
  // portal gives none.
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

struct PortalGrant {
  std::vector<PortalStream> streams;  // in the portal's order
  // The token that restores this choice next time; none when the portal
  // gave none.
  std::optional<std::string> restoreToken;
};

// What the desktop's chooser offers: its monitors, or its windows.
enum class PortalSource { monitor, window };

struct PortalRequest {
  PortalSource source = PortalSource::monitor;
  bool showCursor = true;
  std::optional<std::string> restoreToken;
};

class PortalSession {
 public:
  // Connects to the session bus; raises PortalError when there is none or it
  // has no ScreenCast portal.
  PortalSession();
  // Closes the session, which ends any cast.
  ~PortalSession();
  PortalSession(const PortalSession&) = delete;
  PortalSession& operator=(const PortalSession&) = delete;

  // Whether the portal can cast single windows; wlroots' cannot.
  bool offersWindows() const;

  // Runs the request to a granted session; raises PortalError when refused,
  // PortalTimeout when the portal does not answer a step within
  // `timeoutSeconds` (then the step is closed, and with it any dialog).
  PortalGrant start(const PortalRequest& request, int timeoutSeconds = 30);
  // A PipeWire connection for the granted streams; the caller owns the
  // descriptor. Raises PortalError.
  int openPipeWireRemote();

  // Called once, on the session's own thread, when the portal closes the
  // session (`closed` true: the desktop ended the cast, e.g. its window
  // went away) or leaves the bus (false) after start; set it before start.
  void onLost(std::function<void(const std::string& why, bool closed)> lost);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tovek
