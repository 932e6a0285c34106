// The capture platform on a Wayland session: a ScreenCast portal session
// restored from the stored token, pictures from PipeWire. A run records
// either displays, the streams of the granted screen, or the one window
// granted: the portal has no window ids, so window 1 is that window. The
// portal cannot leave an application out, so exclusion is unavailable.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/capture.hpp"
#include "platform/wayland/portal_session.hpp"
#include "platform/wayland/restore_token_store.hpp"

namespace tovek {

class PortalCapturePlatform final : public CapturePlatform {
 public:
  // Records sources of `source`'s kind, with the grant whose token `store`
  // holds.
  PortalCapturePlatform(PortalSource source, RestoreTokenStore store);
  ~PortalCapturePlatform() override;

  // True when a restore token is stored: a run never opens a dialog.
  bool preflightScreenCaptureAccess() override;
  // Starts the portal session (once): displays 1, 2, … or the window 1 are
  // its streams in the portal's order; no applications. Stores the token
  // the portal returns when it differs from the one used. Raises
  // StreamError when the portal refuses.
  ShareableContent shareableContent(bool onScreenWindowsOnly) override;
  ContentFilter displayFilter(const Display& display,
                              const std::vector<RunningApplication>& excluded) override;
  ContentFilter windowFilter(const Window& window) override;
  // The self-test window is an X window: refused.
  std::uint32_t makeTestWindow() override;
  // None once a window was granted; otherwise why not, asking the portal
  // (never with a dialog) whether it casts windows at all.
  std::optional<std::string> windowCaptureRefusal() const override;
  bool excludesApplications() const override { return false; }
  std::unique_ptr<CaptureStream> createStream(const ContentFilter& filter,
                                              const StreamConfiguration& configuration,
                                              StreamOutput& delegate) override;

  // What went wrong with the session after it started; none while it is fine.
  class Fault {
   public:
    struct Lost {
      std::string why;
      bool sourceGone = false;  // the cast's window or output went away
    };
    // The first one counts.
    void set(const std::string& why, bool sourceGone);
    std::optional<Lost> get();

   private:
    std::mutex mutex_;
    std::optional<Lost> lost_;
  };

 private:
  // Starts the portal session; raises StreamError.
  void startSession();

  PortalSource source_;
  RestoreTokenStore store_;
  std::shared_ptr<Fault> fault_ = std::make_shared<Fault>();
  std::unique_ptr<PortalSession> session_;
  PortalGrant grant_;
};

}  // namespace tovek
