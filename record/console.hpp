// The terminal around a recording: keys read one at a time without echo, a
// progress line on standard error redrawn in place, and other lines that
// push it down. Outside a terminal there are no keys and no progress line.
#pragma once

#include <termios.h>

#include <mutex>
#include <optional>
#include <string>

namespace tovek::record {

class Console {
 public:
  Console();
  // Gives the terminal its settings back and ends the progress line.
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Standard input is a terminal: keys can be read from it.
  bool hasKeys() const { return savedInput_.has_value(); }
  bool showsProgress() const { return showsProgress_; }
  // The keys typed since the last call.
  std::string takeKeys();

  void progress(const std::string& text);
  // A line of its own on standard error.
  void line(const std::string& text);

 private:
  void write(const std::string& text);

  std::optional<termios> savedInput_;
  bool showsProgress_ = false;
  std::mutex mutex_;
  bool progressShown_ = false;
};

}  // namespace tovek::record
