// Delivery of page events and view frames to Python callables.
//
// Each registration gets a bounded queue of kCallbackQueueCapacity items (and
// at most kCallbackQueueBytes of text) and a detached dispatch thread of its own. The engine side
// (`PyCallbackSink`) only turns the event or frame into JSON text and offers it to the queue
// without waiting: a full queue drops the item, so an engine thread is never held up by Python. The
// dispatch thread takes items off the queue, takes the interpreter lock and calls the callable as
// cb(tab, text); what it returns is ignored and what it raises goes to sys.unraisablehook (the
// registration refuses what is not callable). Dropping the last holder of a sink stops its thread;
// items still queued then are not delivered, and neither are those that come once the callable's
// cell was cleared.
//
// Interpreter exit: an atexit hook (`close_interpreter_gate`) closes a gate
// that every dispatch thread passes before it takes the interpreter lock, and
// waits a bounded time for the calls in progress; after that no dispatch thread
// touches the interpreter again (a callable still referenced then is leaked).
//
// Locking: the sink's mutex serialises offers; the queue has its own mutex;
// neither is ever held while the interpreter lock is taken.
#pragma once

#ifndef PY_SSIZE_T_CLEAN
#define PY_SSIZE_T_CLEAN
#endif
#include <Python.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "engine/engine.h"

namespace quillet::python {

inline constexpr std::size_t kCallbackQueueCapacity = 256;
// The most text a queue holds at once. Frames are megabytes each (a full HD
// frame is 11 MB of base64): a callable slower than the stream would
// otherwise hold hundreds of them, each older than the last. Past it the
// oldest items go first, so that a slow view shows the newest frames.
inline constexpr std::size_t kCallbackQueueBytes = 64u << 20;

class CallbackQueue;

class PyCallbackSink {
 public:
  PyCallbackSink(std::shared_ptr<CallbackQueue> queue, std::shared_ptr<std::atomic<bool>> stop);
  // Sets the stop flag and closes the sending end, which wakes the thread.
  ~PyCallbackSink();
  PyCallbackSink(const PyCallbackSink&) = delete;
  PyCallbackSink& operator=(const PyCallbackSink&) = delete;

  // Converts under the sink's mutex, then offers without waiting.
  void offer_event(TabId tab, const PageEvent& event);
  // Converts first (frames are large), then offers under the mutex.
  void offer_frame(TabId tab, const ViewFrame& frame);

 private:
  void offer(TabId tab, std::string text);

  std::shared_ptr<std::atomic<bool>> stop_;
  std::mutex mu_;
  std::shared_ptr<CallbackQueue> queue_;  // the sending end; empty once dropped
};

// The callable of one registration, shared by its dispatch thread and the
// `Browser` that registered it. The reference is the cell's, touched only with
// the interpreter lock held: the `Browser` shows it to the garbage collector
// (a host object whose own method is the callable, and which holds the
// `Browser`, is a cycle the collector can then free) and drops it when the
// collector clears the `Browser`; the dispatch thread holds the callable only
// while it calls it, and drops the cell's reference when it ends.
struct CallableCell {
  PyObject* callable = nullptr;
};

// Starts the dispatch thread for the callable in `cell`, whose reference the
// cell already holds (interpreter lock held). On failure sets a Python
// exception "failed to spawn thread: ..." and answers null; nothing is
// started then, and the cell keeps its reference.
std::shared_ptr<PyCallbackSink> start_callback_dispatch(std::shared_ptr<CallableCell> cell);

// The atexit hook's body (interpreter lock held): no dispatch thread enters
// the interpreter after this returns.
void close_interpreter_gate();

}  // namespace quillet::python
