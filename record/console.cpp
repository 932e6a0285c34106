/*
 * Switches the terminal to unbuffered, silent key input for the object's lifetime and shares
 * standard error between a redrawn progress line and ordinary lines. A saved copy of the settings
 * doubles as the sign that keys can be read. The mutex keeps output and the progress flag in step
 * across threads.
 */
#include "console.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace tovek::record {

Console::Console() : showsProgress_(::isatty(STDERR_FILENO) == 1) {
  termios settings{};
  // Only in the foreground: a background job changing the terminal is stopped.
  if (::isatty(STDIN_FILENO) == 1 && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp() &&
      ::tcgetattr(STDIN_FILENO, &settings) == 0) {
    savedInput_ = settings;
    // Keys one at a time and unechoed; Ctrl-C still raises SIGINT.
    settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With both at zero, read returns at once with 0 when no key is waiting, which ends the loop
    // in takeKeys.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
  }
}

Console::~Console() {
  if (savedInput_) ::tcsetattr(STDIN_FILENO, TCSANOW, &*savedInput_);
  std::lock_guard lock(mutex_);
  if (progressShown_) write("\n");
}

std::string Console::takeKeys() {
  std::string keys;
  // Piped input is left alone; reading it here could block.
  if (!hasKeys()) return keys;
  char buffer[64];
  for (ssize_t n; (n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0;) keys.append(buffer, static_cast<std::size_t>(n));
  return keys;
}

void Console::progress(const std::string& text) {
  if (!showsProgress_) return;
  std::lock_guard lock(mutex_);
  // Back to column one, then erase to the end of the row, so a shorter text leaves nothing of a
  // longer one.
  write("\r\033[K" + text);
  progressShown_ = true;
}

void Console::line(const std::string& text) {
  std::lock_guard lock(mutex_);
  write((progressShown_ ? "\r\033[K" : "") + text + "\n");
  progressShown_ = false;
}

// Callers hold mutex_. Short writes are continued; on an error the rest of the text is dropped.
void Console::write(const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace tovek::record
