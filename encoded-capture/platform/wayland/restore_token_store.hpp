// Where the ScreenCast portal's restore token lives between runs: one file
// in $XDG_STATE_HOME/tovek-encoded-capture/ (~/.local/state/… by default),
// readable by its owner alone, since it stands for a granted permission.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/wayland/backend_choice.hpp"

namespace tovek {

class RestoreTokenStore {
 public:
  explicit RestoreTokenStore(std::filesystem::path directory);
  // The store of this user, from $XDG_STATE_HOME or $HOME; raises
  // std::runtime_error when neither is set.
  static RestoreTokenStore forUser(const EnvironmentLookup& lookup);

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
