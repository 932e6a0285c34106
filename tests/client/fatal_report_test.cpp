// The helper's standard-error lines told apart: fatal reports read back into
// their message, the lines of an ordinary take left alone.
#include <gtest/gtest.h>

#include "tovek/client/fatal_report.hpp"

namespace tovek::client {
namespace {

TEST(FatalReport, ReadsTheMessageBack) {
  const struct {
    std::string line;
    std::optional<std::string> message;
  } cases[] = {
      {R"(encoded-capture: CaptureError(message: "No video received"))", "No video received"},
      {R"(encoded-capture: CaptureError(message: "a \"quoted\" \\ path\n\t\u{7f}"))", "a \"quoted\" \\ path\n\t\x7f"},
      {R"(encoded-capture: CaptureError(message: "\u{e9}t\u{e9}"))", "\xc3\xa9t\xc3\xa9"},
      {"encoded-capture: Broken pipe (os error 32)", "Broken pipe (os error 32)"},
      {"encoded-capture: late command clamped by 300000 us to preserve emitted video", std::nullopt},
      {"encoded-capture: window closed, take ended at 1533333 us", std::nullopt},
      {"encoded-capture: sample status=0 keys=[]", std::nullopt},
      {"encoded-capture: geometry at=1 frame=[0,0,2,2] content=[0,0,2,2] reportedContentRect=x scaleFactor=1",
       std::nullopt},
      {"something else entirely", std::nullopt},
  };
  // The nullopt cases matter as much as the messages: Recording prints just those lines while the
  // take runs and holds back the rest until the end.
  for (const auto& report : cases) {
    EXPECT_EQ(fatalReportMessage(report.line), report.message) << report.line;
  }
}

}  // namespace
}  // namespace tovek::client
