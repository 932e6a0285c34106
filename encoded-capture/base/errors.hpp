// The capture program's error values and how they read in a fatal report.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace tovek {

// The program's own error: a fixed English message, raised up the call chain.
struct CaptureError : std::exception {
  explicit CaptureError(std::string msg) : message(std::move(msg)) {}
  const char* what() const noexcept override { return message.c_str(); }
  std::string message;
};

// An error reported by a platform service, kept as the service gave it.
struct PlatformError : std::exception {
  PlatformError(std::string errorDomain, std::int64_t errorCode, std::string errorDescription);
  const char* what() const noexcept override { return text.c_str(); }
  std::string domain;
  std::int64_t code;
  std::string description;
  std::string text;  // "Error Domain=… Code=… \"…\""
};

// Raises PlatformError for the current errno of a failed system call.
[[noreturn]] void raiseSystemError(int errorNumber);

// Raises CaptureError "Native status <code>" for a non-zero platform status.
void check(std::int32_t status);

// The record notation used in fatal reports: CaptureError(message: "…") with
// Swift-style string escapes; a platform error's own description otherwise.
std::string textualForm(const std::exception& error);

// A string quoted with \" \\ \n \r \t \0 and \u{…} for other non-printables.
std::string quoted(const std::string& text);

}  // namespace tovek
