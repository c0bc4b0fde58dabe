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

TEST(ReadAtMost, ReadsToTheEndOrOneByteBeyondTheLimit) {
  struct Case {
    std::size_t written;
    std::size_t limit;
    std::size_t answered;
  };
  // Past the limit it stops one byte beyond, however much more there is.
  const Case cases[] = {{0, 10, 0},
                        {10, 10, 10},
                        {11, 10, 11},
                        {200'000, 10, 11},
                        {200'000, 150'000, 150'001},
                        {200'000, 300'000, 200'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.written) + " bytes, limit " + std::to_string(c.limit));
    std::string text(c.written, 'x');
    for (std::size_t i = 0; i < text.size(); i += 13) text[i] = static_cast<char>('a' + i % 26);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // A writer that outlasts the pipe's buffer, so the read takes several calls.
    std::thread writer([&] {
      (void)write_all(fds[1], text);
      ::close(fds[1]);
    });
    auto read = read_at_most(fds[0], c.limit);
    const std::string rest = read_to_end(fds[0]);  // lets the writer finish
    ::close(fds[0]);
    writer.join();
    EXPECT_EQ(read.ok() ? read->size() + rest.size() : 0, c.written);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, text.substr(0, c.answered));
  }
}

TEST(ReadAtMost, AFailedReadIsAnIoError) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The writing end cannot be read from.
  auto read = read_at_most(fds[1], 10);
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), EngineError::from_io(EBADF));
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
