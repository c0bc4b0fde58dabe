// Delivery of page events and view frames to Python callables.
//
// Each registration gets a bounded queue of kCallbackQueueCapacity items and a
// detached dispatch thread of its own. The engine side (`PyCallbackSink`) only
// turns the event or frame into JSON text and offers it to the queue without
// waiting: a full queue drops the item, so an engine thread is never held up
// by Python. The dispatch thread takes items off the queue, takes the
// interpreter lock and calls the callable as cb(tab, text); what it returns is
// ignored and what it raises goes to sys.unraisablehook (the registration
// refuses what is not callable). Dropping the last holder of a sink
// stops its thread; items still queued then are not delivered.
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

// Starts the dispatch thread for `callable` (interpreter lock held). On
// failure sets a Python exception "failed to spawn thread: ..." and answers
// null; nothing is started then.
std::shared_ptr<PyCallbackSink> start_callback_dispatch(PyObject* callable);

// The atexit hook's body (interpreter lock held): no dispatch thread enters
// the interpreter after this returns.
void close_interpreter_gate();

}  // namespace quillet::python
