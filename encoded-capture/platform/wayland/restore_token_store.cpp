/*
 * Turns a user's environment into a token file path, then reads or replaces the single line in
 * that file. The path is fixed at construction, so load and save on one store agree on it. Reading
 * treats every problem as an absent token, while writing throws with the system's reason.
 */
#include "platform/wayland/restore_token_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace tovek {

namespace {

constexpr std::size_t kMaximumTokenBytes = 4096;

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int errorNumber) {
  throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(errorNumber));
}

}  // namespace

RestoreTokenStore::RestoreTokenStore(std::filesystem::path directory, PortalSource source)
    : file_(std::move(directory) / (source == PortalSource::window ? "window-restore-token" : "restore-token")) {}

// An empty or relative XDG_STATE_HOME falls through to HOME, which must be absolute too.
RestoreTokenStore RestoreTokenStore::forUser(const EnvironmentLookup& lookup, PortalSource source) {
  const char* state = lookup("XDG_STATE_HOME");
  // XDG base directory rules: a relative value is ignored.
  if (state != nullptr && state[0] == '/') {
    return RestoreTokenStore(std::filesystem::path(state) / "tovek-encoded-capture", source);
  }
  const char* home = lookup("HOME");
  if (home == nullptr || home[0] != '/') throw std::runtime_error("neither XDG_STATE_HOME nor HOME is set");
  return RestoreTokenStore(std::filesystem::path(home) / ".local" / "state" / "tovek-encoded-capture", source);
}

std::optional<std::string> RestoreTokenStore::load() const {
  std::ifstream in(file_, std::ios::binary);
  std::string token;
  // Only the first line counts, without its newline; 4096 bytes pass, 4097 read as no token.
  if (!in || !std::getline(in, token) || token.empty() || token.size() > kMaximumTokenBytes) return std::nullopt;
  return token;
}

void RestoreTokenStore::save(const std::string& token) const {
  const std::filesystem::path directory = file_.parent_path();
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) fail("cannot create", directory, error.value());
  // Being in the same directory keeps the rename within one filesystem, which it needs to be
  // atomic.
  const std::filesystem::path temporary = file_.string() + ".new";
  // A leftover temporary file is truncated and reused, but a symbolic link in its place makes the
  // open fail.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) fail("cannot write", temporary, errno);
  const std::string text = token + "\n";
  // A file left by an older umask or by hand gets the mode back too.
  const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size()) &&
                       ::fsync(fd) == 0;
  // Saved here because close and unlink may overwrite errno.
  const int writeError = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temporary.c_str());
    fail("cannot write", temporary, writeError);
  }
  // Comes after fsync, so the final name does not point at contents still unwritten.
  if (::rename(temporary.c_str(), file_.c_str()) != 0) fail("cannot replace", file_, errno);
}

}  // namespace tovek
