#include "os/file_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace quillet::os {
namespace {

// Everything readable from `fd` until its writing end is closed.
std::string read_to_end(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

TEST(WriteAll, WritesTextAndBytesWhole) {
  // More than a pipe holds, so the writer has to wait for the reader.
  std::string text(300'000, 'x');
  for (std::size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  const std::vector<std::uint8_t> bytes = {0x00, 0xff, 0x10, 0x80};

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string received;
  std::thread reader([&] { received = read_to_end(fds[0]); });
  const Status wrote_text = write_all(fds[1], text);
  const Status wrote_bytes = write_all(fds[1], bytes);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);

  EXPECT_TRUE(wrote_text.ok()) << wrote_text.error().message;
  EXPECT_TRUE(wrote_bytes.ok()) << wrote_bytes.error().message;
  EXPECT_EQ(received, text + std::string("\x00\xff\x10\x80", 4));
}

TEST(WriteAll, AFailedWriteIsAnIoError) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The reading end cannot be written to.
  const Status status = write_all(fds[0], std::string_view("data"));
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), EngineError::from_io(EBADF));
}

}  // namespace
}  // namespace quillet::os
