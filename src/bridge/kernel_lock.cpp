/*
 * Implements a shared mutex that favours writers: a waiting writer keeps new readers out, so a
 * steady flow of readers cannot hold it off for ever. One internal mutex guards the counters and
 * the flag, and two condition variables wake writers and readers separately.
 */
#include "bridge/kernel_lock.h"

#include <chrono>

namespace quillet {
namespace {

// Waits are woken by notification; the slice only bounds each single wait.
constexpr std::chrono::milliseconds kWaitSlice{50};

}  // namespace

void WriterPreferringSharedMutex::lock() {
  std::unique_lock guard(mu_);
  // Counted before the wait, so readers arriving from now on queue behind this writer.
  ++waiting_writers_;
  while (writer_active_ || active_readers_ > 0) writers_cv_.wait_for(guard, kWaitSlice);
  --waiting_writers_;
  writer_active_ = true;
}

bool WriterPreferringSharedMutex::try_lock() {
  std::lock_guard guard(mu_);
  if (writer_active_ || active_readers_ > 0) return false;
  writer_active_ = true;
  return true;
}

void WriterPreferringSharedMutex::unlock() {
  {
    std::lock_guard guard(mu_);
    writer_active_ = false;
    // Waiting writers go first; readers are notified by an unlock that finds none.
    if (waiting_writers_ > 0) {
      writers_cv_.notify_one();
      return;
    }
  }
  readers_cv_.notify_all();
}

void WriterPreferringSharedMutex::lock_shared() {
  std::unique_lock guard(mu_);
  while (writer_active_ || waiting_writers_ > 0) readers_cv_.wait_for(guard, kWaitSlice);
  ++active_readers_;
}

bool WriterPreferringSharedMutex::try_lock_shared() {
  std::lock_guard guard(mu_);
  if (writer_active_ || waiting_writers_ > 0) return false;
  ++active_readers_;
  return true;
}

void WriterPreferringSharedMutex::unlock_shared() {
  bool wake_writer = false;
  {
    std::lock_guard guard(mu_);
    --active_readers_;
    // With two readers active, only the second to leave wakes a writer.
    wake_writer = active_readers_ == 0 && waiting_writers_ > 0;
  }
  if (wake_writer) writers_cv_.notify_one();
}

}  // namespace quillet
