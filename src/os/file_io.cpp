#include "os/file_io.h"

#include <unistd.h>
#include <cerrno>

namespace quillet::os {

OwnedFd::~OwnedFd() {
  if (fd >= 0) ::close(fd);
}

Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return EngineError::from_io(errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

Status write_all(int fd, std::span<const std::uint8_t> data) {
  return write_all(fd, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}  // namespace quillet::os
