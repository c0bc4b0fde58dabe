/*
 * Moves bytes through raw descriptors in loops that carry on after partial transfers and EINTR,
 * and turns other errno values into an EngineError.
 */
#include "os/file_io.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace quillet::os {

OwnedFd::~OwnedFd() {
  // Zero is a valid descriptor, so only negative values mean nothing to close.
  if (fd >= 0) ::close(fd);
}

Result<std::string> read_at_most(int fd, std::size_t limit) {
  std::string text;
  char buf[65536];
  while (text.size() <= limit) {
    // With limit 10 and 8 bytes held, this asks for 3, so the text stops at 11.
    const std::size_t want = std::min(sizeof buf, limit + 1 - text.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return EngineError::from_io(errno);
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return EngineError::from_io(errno);
    }
    // After 4 of 10 bytes are taken, the next write starts at the fifth.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

Status write_all(int fd, std::span<const std::uint8_t> data) {
  return write_all(fd, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}  // namespace quillet::os
