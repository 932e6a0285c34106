/*
 * Pins the text an error takes when shown, the step from a non-zero native status to an exception,
 * and the fatal report that ends the process. The command line tests compare whole lines of
 * standard error built on the same quoted form.
 */
#include "base/errors.hpp"

#include <gtest/gtest.h>

#include "support/captured_process.hpp"

namespace tovek {
namespace {

TEST(CaptureError, TextualFormQuotesTheMessage) {
  const struct {
    std::string message;
    // Raw strings except for one, so \n here is a backslash and a letter while the message holds
    // the real control character. Valid UTF-8 such as é stays as it is; a lone byte 0xff is
    // escaped by value.
    std::string form;
  } cases[] = {
      {"Missing avcC", R"(CaptureError(message: "Missing avcC"))"},
      {"a\"b\\c", R"(CaptureError(message: "a\"b\\c"))"},
      {"l\nr\rt\t", R"(CaptureError(message: "l\nr\rt\t"))"},
      {std::string("z\0z", 3), R"(CaptureError(message: "z\0z"))"},
      {"\x1b[1m\x7f", R"(CaptureError(message: "\u{1b}[1m\u{7f}"))"},
      {"caf\xc3\xa9 \xe2\x80\xa8", "CaptureError(message: \"caf\xc3\xa9 \\u{2028}\")"},
      {"\xff", R"(CaptureError(message: "\u{ff}"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(textualForm(CaptureError(c.message)), c.form);
}

TEST(CaptureError, PlatformErrorsShowDomainCodeAndDescription) {
  EXPECT_EQ(textualForm(PlatformError("SCStreamErrorDomain", -3815, "The window went away")),
            R"(Error Domain=SCStreamErrorDomain Code=-3815 "The window went away")");
}

TEST(CaptureError, CheckRaisesOnlyForNonZero) {
  EXPECT_NO_THROW(check(0));
  const struct {
    std::int32_t status;
    const char* message;
  } cases[] = {{-12902, "Native status -12902"}, {7, "Native status 7"},
               {INT32_MIN, "Native status -2147483648"}};
  for (const auto& c : cases) {
    try {
      check(c.status);
      // Reached when check returns, which would otherwise let the case pass without comparing
      // anything.
      ADD_FAILURE();
    } catch (const CaptureError& error) {
      EXPECT_EQ(error.message, c.message);
    }
  }
}

TEST(CaptureError, FatalReportIsOneLineThenStatusOne) {
  testing::CapturedProcess io;
  try {
    io.process().fail(CaptureError("Display unavailable"));
  } catch (const testing::ProcessExit& exit) {
    EXPECT_EQ(exit.status, 1);
  }
  EXPECT_EQ(io.err(), "encoded-capture: CaptureError(message: \"Display unavailable\")\n");
  EXPECT_EQ(io.out(), "");
}

}  // namespace
}  // namespace tovek
