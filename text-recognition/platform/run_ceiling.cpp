/*
 * Turns two environment variables into a Ceiling and enforces it from a second thread. The
 * constructor starts watch(), which wakes every kSamplePeriod, compares resident memory and then
 * elapsed time with the ceiling, and ends the whole process itself when either is passed. The
 * mutex guards ended_, through which end() stops that loop.
 */
#include "platform/run_ceiling.hpp"

#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace tovek::recognition {

namespace {

constexpr auto kSamplePeriod = std::chrono::milliseconds(5);

// An unset variable gives `fallback`, but one set to nothing raises, as it holds no digits. The
// whole value must parse: "60s" stops at the "s" and raises.
std::int64_t settingOr(const char* name, std::int64_t fallback, std::int64_t most) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  const std::string_view value(text);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || number < 1 || number > most) {
    throw std::invalid_argument(std::string(name) + " must be a whole number from 1 to " +
                                std::to_string(most));
  }
  return number;
}

// Resident memory of this process, from the kernel's page counts.
std::int64_t residentBytes(int statm) {
  char text[128];
  // Reading at offset 0 lets one descriptor serve every sample. A failed read counts as 0 bytes,
  // so the time ceiling still holds when memory cannot be measured.
  const ssize_t n = ::pread(statm, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  text[n] = '\0';
  std::int64_t size = 0, resident = 0;
  const char* end = text + n;
  // The first field is parsed only to find where the second, the resident pages, begins.
  auto [afterSize, e1] = std::from_chars(text, end, size);
  if (e1 != std::errc() || afterSize == end) return 0;
  std::from_chars(afterSize + 1, end, resident);
  return resident * ::sysconf(_SC_PAGESIZE);
}

void writeAndExit(int fd, const std::string& message) {
  std::size_t done = 0;
  while (done < message.size()) {
    const ssize_t n = ::write(fd, message.data() + done, message.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // No destructors or exit handlers run, as the main thread may still be at work.
  std::_Exit(1);
}

}  // namespace

Ceiling ceilingFromEnvironment() {
  const Ceiling defaults;
  return {.memoryMiB = settingOr("TOVEK_TEXT_RECOGNITION_MEMORY_MIB", defaults.memoryMiB, 1 << 20),
          .time = std::chrono::seconds(
              settingOr("TOVEK_TEXT_RECOGNITION_SECONDS", defaults.time.count(), 86400))};
}

// watcher_ is declared last, so the thread starts after every field it reads is initialised.
RunCeiling::RunCeiling(Ceiling ceiling, int errFd)
    : ceiling_(ceiling), errFd_(errFd), watcher_([this] { watch(); }) {}

// Without end() first, join() would wait on a loop that never stops.
RunCeiling::~RunCeiling() {
  end();
  watcher_.join();
}

void RunCeiling::end() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  wake_.notify_all();
}

void RunCeiling::watch() {
  const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, kSamplePeriod, [this] { return ended_; })) {
    // Checked with the lock held, so that a run that has begun to give its
    // result (end() waits for the lock) is never cut short.
    if (residentBytes(statm) > ceiling_.memoryMiB << 20) {
      writeAndExit(errFd_, "the run passed its memory ceiling of " +
                               std::to_string(ceiling_.memoryMiB) +
                               " MiB (TOVEK_TEXT_RECOGNITION_MEMORY_MIB)\n");
    }
    if (std::chrono::steady_clock::now() - start_ > ceiling_.time) {
      writeAndExit(errFd_, "the run passed its time ceiling of " +
                               std::to_string(ceiling_.time.count()) +
                               " s (TOVEK_TEXT_RECOGNITION_SECONDS)\n");
    }
  }
  if (statm >= 0) ::close(statm);
}

}  // namespace tovek::recognition
