#include "python/callback_dispatch.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/host_text.h"

namespace quillet::python {
namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(50);
// How long interpreter exit waits for callables that are running.
constexpr auto kExitGrace = std::chrono::seconds(2);

// Whether dispatch threads may still take the interpreter lock. Never
// destroyed: detached threads may still look at it while the process ends.
struct InterpreterGate {
  std::mutex mu;
  std::condition_variable cv;
  bool closed = false;
  int inside = 0;

  bool enter() {
    std::lock_guard lock(mu);
    if (closed) return false;
    ++inside;
    return true;
  }
  void leave() {
    std::lock_guard lock(mu);
    --inside;
    cv.notify_all();
  }
};

InterpreterGate& gate() {
  static InterpreterGate* g = new InterpreterGate();
  return *g;
}

struct Item {
  TabId tab = 0;
  std::string text;
};

}  // namespace

// A bounded queue with any number of senders and one receiver. The ring's
// storage is allocated once.
class CallbackQueue {
 public:
  CallbackQueue() : ring_(kCallbackQueueCapacity) {}

  // Drops the item when the queue is full or the receiver has gone; makes
  // room for it by dropping the oldest when the text held would pass
  // kCallbackQueueBytes.
  void try_push(TabId tab, std::string text) {
    std::lock_guard lock(mu_);
    if (!receiver_open_ || count_ == ring_.size()) return;
    while (count_ > 0 && bytes_ + text.size() > kCallbackQueueBytes) {
      bytes_ -= ring_[head_].text.size();
      std::string().swap(ring_[head_].text);
      head_ = (head_ + 1) % ring_.size();
      --count_;
    }
    Item& slot = ring_[(head_ + count_) % ring_.size()];
    slot.tab = tab;
    slot.text = std::move(text);
    bytes_ += slot.text.size();
    ++count_;
    cv_.notify_one();
  }

  // The next item; none once the senders have gone and the queue is empty.
  std::optional<Item> pop() {
    std::unique_lock lock(mu_);
    while (count_ == 0 && senders_open_) cv_.wait_for(lock, kWaitSlice);
    if (count_ == 0) return std::nullopt;
    Item item = std::move(ring_[head_]);
    ring_[head_].text = std::string();
    bytes_ -= item.text.size();
    head_ = (head_ + 1) % ring_.size();
    --count_;
    return item;
  }

  void close_senders() {
    std::lock_guard lock(mu_);
    senders_open_ = false;
    cv_.notify_all();
  }

  void close_receiver() {
    std::lock_guard lock(mu_);
    receiver_open_ = false;
    count_ = 0;
    bytes_ = 0;
    std::vector<Item>().swap(ring_);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Item> ring_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;  // the text of the items queued
  bool senders_open_ = true;
  bool receiver_open_ = true;
};

namespace {

void call_python(const CallableCell& cell, const Item& item) {
  PyGILState_STATE state = PyGILState_Ensure();
  // Held for the call: the collector may clear the cell meanwhile.
  PyObject* callable = cell.callable;
  Py_XINCREF(callable);
  if (callable != nullptr) {
    PyObject* args = Py_BuildValue("(Is#)", static_cast<unsigned int>(item.tab), item.text.data(),
                                   static_cast<Py_ssize_t>(item.text.size()));
    if (args != nullptr) {
      PyObject* result = PyObject_Call(callable, args, nullptr);
      Py_XDECREF(result);
      Py_DECREF(args);
    }
    // Nobody up this thread can catch it: hand it to sys.unraisablehook, which
    // prints it by default and lets the host collect it, instead of losing it.
    if (PyErr_Occurred()) PyErr_WriteUnraisable(callable);
    Py_DECREF(callable);
  }
  PyGILState_Release(state);
}

void dispatch_loop(std::shared_ptr<CallbackQueue> queue, std::shared_ptr<std::atomic<bool>> stop,
                   std::shared_ptr<CallableCell> cell) {
  while (true) {
    std::optional<Item> item = queue->pop();
    if (!item || stop->load()) break;
    if (!gate().enter()) break;  // the interpreter is going away
    call_python(*cell, *item);
    gate().leave();
  }
  queue->close_receiver();
  queue.reset();
  stop.reset();
  if (gate().enter()) {
    PyGILState_STATE state = PyGILState_Ensure();
    Py_CLEAR(cell->callable);
    cell.reset();
    PyGILState_Release(state);
    gate().leave();
  }
}

}  // namespace

PyCallbackSink::PyCallbackSink(std::shared_ptr<CallbackQueue> queue,
                               std::shared_ptr<std::atomic<bool>> stop)
    : stop_(std::move(stop)), queue_(std::move(queue)) {}

PyCallbackSink::~PyCallbackSink() {
  stop_->store(true);
  std::lock_guard lock(mu_);
  if (queue_) queue_->close_senders();
  queue_.reset();
}

void PyCallbackSink::offer(TabId tab, std::string text) {
  if (queue_) queue_->try_push(tab, std::move(text));
}

void PyCallbackSink::offer_event(TabId tab, const PageEvent& event) {
  try {
    std::lock_guard lock(mu_);
    if (!queue_) return;
    offer(tab, host::event_text(event));
  } catch (const std::exception&) {
    // Out of memory for one event: the event is lost, the engine goes on.
  }
}

void PyCallbackSink::offer_frame(TabId tab, const ViewFrame& frame) {
  try {
    std::string text = host::frame_text(frame);
    std::lock_guard lock(mu_);
    offer(tab, std::move(text));
  } catch (const std::exception&) {}
}

std::shared_ptr<PyCallbackSink> start_callback_dispatch(std::shared_ptr<CallableCell> cell) {
  try {
    auto queue = std::make_shared<CallbackQueue>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto sink = std::make_shared<PyCallbackSink>(queue, stop);
    std::thread(dispatch_loop, queue, stop, std::move(cell)).detach();
    return sink;
  } catch (const std::system_error& e) {
    PyErr_Format(PyExc_RuntimeError, "failed to spawn thread: %s", e.what());
  } catch (const std::exception& e) {
    PyErr_Format(PyExc_RuntimeError, "failed to spawn thread: %s", e.what());
  }
  return nullptr;
}

void close_interpreter_gate() {
  InterpreterGate& g = gate();
  {
    std::lock_guard lock(g.mu);
    g.closed = true;
  }
  // Calls already past the gate may be waiting for the interpreter lock that
  // this thread holds: let them finish, for a bounded time.
  Py_BEGIN_ALLOW_THREADS {
    std::unique_lock lock(g.mu);
    const auto deadline = std::chrono::steady_clock::now() + kExitGrace;
    while (g.inside > 0 && std::chrono::steady_clock::now() < deadline) {
      g.cv.wait_for(lock, kWaitSlice);
    }
  }
  Py_END_ALLOW_THREADS
}

}  // namespace quillet::python
