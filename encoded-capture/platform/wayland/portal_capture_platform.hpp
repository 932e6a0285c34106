// The capture platform on a Wayland session: displays are the streams of a
// ScreenCast portal session restored from the stored token, pictures come
// from PipeWire. The portal has no window ids and cannot leave an
// application out, so windows and exclusion are unavailable.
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
  explicit PortalCapturePlatform(RestoreTokenStore store);
  ~PortalCapturePlatform() override;

  // True when a restore token is stored: a run never opens a dialog.
  bool preflightScreenCaptureAccess() override;
  // Starts the portal session (once): displays 1, 2, … are its streams in
  // the portal's order; no windows and no applications. Stores the token the
  // portal returns when it differs from the one used. Raises StreamError
  // when the portal refuses.
  ShareableContent shareableContent(bool onScreenWindowsOnly) override;
  ContentFilter displayFilter(const Display& display,
                              const std::vector<RunningApplication>& excluded) override;
  ContentFilter windowFilter(const Window& window) override;
  std::uint32_t makeTestWindow() override;
  std::optional<std::string> windowCaptureRefusal() const override;
  bool excludesApplications() const override { return false; }
  std::unique_ptr<CaptureStream> createStream(const ContentFilter& filter,
                                              const StreamConfiguration& configuration,
                                              StreamOutput& delegate) override;

  // What went wrong with the session after it started; none while it is fine.
  struct Fault {
    std::mutex mutex;
    std::optional<std::string> why;
    void set(const std::string& reason);
    std::optional<std::string> get();
  };

 private:
  // Starts the portal session; raises StreamError.
  void startSession();

  RestoreTokenStore store_;
  std::shared_ptr<Fault> fault_ = std::make_shared<Fault>();
  std::unique_ptr<PortalSession> session_;
  PortalGrant grant_;
};

}  // namespace tovek
