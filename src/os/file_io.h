// Thin wrappers over the operating system's file calls that the modules
// reading and writing files share (session files, saved PDFs, the launched
// browser's endpoint file and error output).
//
// `read_at_most` reads from an open descriptor until its end or until more
// than `limit` bytes have come, whichever is first: it answers at most
// `limit + 1` bytes, so a caller tells "too large" by the size alone. Reads
// interrupted by a signal are retried; any other failure is kind io.
//
// `write_all` writes a whole buffer to an open descriptor: it retries short
// writes and writes interrupted by a signal, and answers the first other
// failure as kind io with the system's error text. On failure an unknown part
// of the data may have been written; the descriptor stays open and belongs to
// the caller. Stateless and thread-safe (as far as the descriptor is).
// `OwnedFd` closes the descriptor it holds when it goes out of scope.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/error.h"

namespace quillet::os {

// Holds one descriptor (or -1) and closes it at the end of its scope.
struct OwnedFd {
  int fd = -1;
  OwnedFd() = default;
  explicit OwnedFd(int descriptor) : fd(descriptor) {}
  ~OwnedFd();
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
};

Result<std::string> read_at_most(int fd, std::size_t limit);

Status write_all(int fd, std::string_view data);
Status write_all(int fd, std::span<const std::uint8_t> data);

}  // namespace quillet::os
