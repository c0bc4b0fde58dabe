#include "bridge/kernel_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillet {
namespace {

using namespace std::chrono_literals;

// Polls `condition` for up to five seconds.
template <class Fn>
bool eventually(Fn condition) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

TEST(KernelLock, ReadersShareAndWritersExclude) {
  WriterPreferringSharedMutex mu;
  {
    std::shared_lock a(mu);
    std::shared_lock b(mu, std::try_to_lock);
    EXPECT_TRUE(b.owns_lock());
    EXPECT_FALSE(mu.try_lock());
  }
  {
    std::unique_lock w(mu);
    EXPECT_FALSE(mu.try_lock_shared());
    EXPECT_FALSE(mu.try_lock());
  }
  EXPECT_TRUE(mu.try_lock_shared());
  mu.unlock_shared();
}

TEST(KernelLock, AWaitingWriterGoesBeforeReadersThatArriveAfterIt) {
  WriterPreferringSharedMutex mu;
  std::mutex order_mu;
  std::string order;
  auto note = [&](char c) {
    std::lock_guard lock(order_mu);
    order += c;
  };

  mu.lock_shared();  // a reader already inside
  std::thread writer([&] {
    std::unique_lock lock(mu);
    note('W');
  });
  // Once the writer waits, no new reader is admitted even though only readers
  // hold the lock.
  const bool readers_held_back = eventually([&] {
    if (!mu.try_lock_shared()) return true;
    mu.unlock_shared();
    return false;
  });
  if (!readers_held_back) {
    mu.unlock_shared();
    writer.join();
    FAIL() << "a waiting writer did not hold back new readers";
  }

  std::atomic<bool> reader_started{false};
  std::thread late_reader([&] {
    reader_started = true;
    std::shared_lock lock(mu);
    note('R');
  });
  ASSERT_TRUE(eventually([&] { return reader_started.load(); }));
  std::this_thread::sleep_for(20ms);  // let the late reader reach its wait
  {
    std::lock_guard lock(order_mu);
    EXPECT_EQ(order, "");  // neither got in while the first reader holds the lock
  }
  mu.unlock_shared();
  writer.join();
  late_reader.join();
  EXPECT_EQ(order, "WR");
}

TEST(KernelLock, WritersGetInUnderAStreamOfOverlappingReaders) {
  WriterPreferringSharedMutex mu;
  std::atomic<bool> stop{false};
  // The readers give up after a while, so that a lock that starves writers
  // fails this test instead of hanging it.
  const auto started = std::chrono::steady_clock::now();
  const auto give_up = started + 15s;
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) {
    readers.emplace_back([&] {
      while (!stop.load() && std::chrono::steady_clock::now() < give_up) {
        std::shared_lock lock(mu);
        std::this_thread::sleep_for(1ms);  // readers overlap, so the lock is rarely free
      }
    });
  }
  int writes = 0;
  for (int i = 0; i < 20; ++i) {
    std::unique_lock lock(mu);
    ++writes;
  }
  const auto elapsed = std::chrono::steady_clock::now() - started;
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(writes, 20);
  EXPECT_LT(elapsed, 5s);
}

}  // namespace
}  // namespace quillet
