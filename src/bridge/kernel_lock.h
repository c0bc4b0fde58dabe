// The runtime's kernel lock: a read-write lock that lets a waiting writer in
// ahead of readers that arrive after it.
//
// Tool calls and other kernel operations hold the lock for reading, one after
// another from several threads, so at any moment some reader usually holds it.
// A lock that admits new readers while a writer waits (glibc's default) can
// keep init and shutdown out for ever; this one stops admitting readers as soon
// as a writer waits, lets the readers already inside finish, runs the writer,
// then admits everyone who queued meanwhile. Writers take turns among
// themselves in no fixed order.
//
// Meets the SharedMutex requirements, so std::shared_lock and std::unique_lock
// work with it. Not recursive either way: a thread that holds it for reading
// and asks for it again deadlocks once a writer is waiting, so a host callback
// running under the read lock must not call back into the runtime.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quillet {

class WriterPreferringSharedMutex {
 public:
  WriterPreferringSharedMutex() = default;
  WriterPreferringSharedMutex(const WriterPreferringSharedMutex&) = delete;
  WriterPreferringSharedMutex& operator=(const WriterPreferringSharedMutex&) = delete;

  // Exclusive side: waits until no reader or writer holds the lock; new
  // readers are held back from the moment this call starts waiting.
  void lock();
  bool try_lock();
  void unlock();

  // Shared side: waits while a writer holds the lock or waits for it.
  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  std::mutex mu_;
  std::condition_variable readers_cv_;  // readers waiting for the writers to pass
  std::condition_variable writers_cv_;  // writers waiting for the lock to empty
  std::uint64_t active_readers_ = 0;
  std::uint64_t waiting_writers_ = 0;
  bool writer_active_ = false;
};

}  // namespace quillet
