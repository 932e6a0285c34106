// Where the ScreenCast portal's restore tokens live between runs: one file
// in $XDG_STATE_HOME/tovek-encoded-capture/ (~/.local/state/… by default)
// for the granted screen and one beside it for the granted window, each
// readable by its owner alone, since it stands for a granted permission.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/wayland/backend_choice.hpp"
#include "platform/wayland/portal_session.hpp"

namespace tovek {

class RestoreTokenStore {
 public:
  // The token of a grant of `source`: "restore-token" for a screen,
  // "window-restore-token" for a window.
  RestoreTokenStore(std::filesystem::path directory, PortalSource source);
  // The store of this user, from $XDG_STATE_HOME or $HOME; raises
  // std::runtime_error when neither is set.
  static RestoreTokenStore forUser(const EnvironmentLookup& lookup, PortalSource source);

  // The stored token; none when there is no readable, non-empty one.
  std::optional<std::string> load() const;
  // Replaces the stored token as one step, so that a reader never sees half
  // of one; raises std::runtime_error with the reason when it cannot.
  void save(const std::string& token) const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace tovek
