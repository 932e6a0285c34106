// X11 or Wayland, by the same rule as the capture helper's.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "session.hpp"

namespace tovek::record {
namespace {

TEST(RecordSession, FollowsTheHelpersRule) {
  struct Case {
    std::map<std::string, std::string> env;
    Session expected;
  };
  // The rows fix the order of precedence. TOVEK_CAPTURE_BACKEND beats WAYLAND_DISPLAY, which beats
  // DISPLAY; an empty WAYLAND_DISPLAY does not make a Wayland session, and with nothing set the
  // answer is X11.
  const std::vector<Case> cases = {
      {{}, Session::x11},
      {{{"DISPLAY", ":1"}}, Session::x11},
      {{{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":1"}}, Session::wayland},
      {{{"XDG_SESSION_TYPE", "wayland"}}, Session::wayland},
      {{{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", ""}}, Session::x11},
      {{{"WAYLAND_DISPLAY", "wayland-1"}, {"TOVEK_CAPTURE_BACKEND", "x11"}}, Session::x11},
      {{{"TOVEK_CAPTURE_BACKEND", "portal"}}, Session::wayland},
  };
  for (const auto& [env, expected] : cases) {
    // Answers as getenv does, null for an unset name, so that unset and empty stay different
    // cases. The pointer leads into `env`, which outlives the call.
    const auto lookup = [&env](const char* name) -> const char* {
      const auto found = env.find(name);
      return found == env.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(currentSession(lookup), expected) << ::testing::PrintToString(env);
  }
  // An unknown backend name must throw, not fall back to a guess from the other variables.
  EXPECT_THROW(currentSession([](const char* name) -> const char* {
                 return std::string(name) == "TOVEK_CAPTURE_BACKEND" ? "vnc" : nullptr;
               }),
               std::invalid_argument);
}

}  // namespace
}  // namespace tovek::record
