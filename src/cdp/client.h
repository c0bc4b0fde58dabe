// The DevTools client: one connection to a Chromium-family browser.
//
// A `CdpClient` owns a private runtime (two worker threads), the WebSocket
// transport and a dispatcher task on that runtime. Ordinary threads send
// commands and block for their replies: every command gets the next id of one
// counter shared by all sessions and threads (starting at 1), goes out as one
// compact JSON text with its keys in ascending order, and is answered by the
// reply carrying its id, by the error that reply carries, or by the call's
// time-out. Every other message with a string "method" is queued as a
// `CdpEvent`, in arrival order, for `take_events`; a reply whose id has no
// waiting call is dropped.
//
// A consumer that must learn of some events at once (rather than at its next
// `take_events`) sets an event hook: the dispatcher calls it for every event
// right after queuing it. A consumer that answers some events itself, without
// a hand-off to another thread, sets an arrival handler: the dispatcher offers
// it every event before queuing it, and an event the handler took is neither
// queued nor shown to the event hook. `post` sends a command whose reply
// nobody awaits; unlike every other call it never blocks, so the arrival
// handler may use it. A call may also name a give-up flag: it then returns
// early, with no reply, once that flag is true (checked in each wait slice and
// whenever `wake_waiting_calls` runs); its late reply is dropped.
//
// When the connection is lost (the browser closed it, died, or sent something
// that ends reception) every waiting call and every later call fails at once
// with navigation "browser connection lost (cdp reader closed)"; nothing waits
// for its time-out. `connection_lost` tells it from then on, and a loss hook
// learns of it the moment it happens. There is no reconnection.
//
// Thread-safety: all operations may be called concurrently from any threads
// except the client's own workers (a call would block the thread that has to
// deliver its reply; `post` alone may run there). The reply table, the event
// queue, the arrival handler and the loss hook each have their own mutex,
// never held together; the event hook runs under the queue's mutex, the
// arrival handler and the loss hook each under its own. Destroying the client
// stops and joins its workers; no call may be running on it at that moment.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cdp/event.h"
#include "cdp/transport.h"
#include "engine/error.h"
#include "json/json.h"

namespace quillet {

class CdpClient {
 public:
  // The queue keeps at most this many events, and events of at most about
  // this many bytes (as they arrived; the newest is kept whatever its size);
  // the oldest are dropped first.
  static constexpr std::size_t kMaxQueuedEvents = 65536;
  static constexpr std::size_t kMaxQueuedBytes = 4u << 20;

  // Opens the WebSocket at `ws_url` (at most about 10 s) and starts the
  // dispatcher. Failures: internal "cdp runtime: {}" when the runtime cannot
  // start; navigation "cdp connect: {}" with the transport's error in its
  // display form.
  static Result<std::unique_ptr<CdpClient>> connect(const std::string& ws_url,
                                                    std::uint64_t default_timeout_ms);
  ~CdpClient();
  CdpClient(const CdpClient&) = delete;
  CdpClient& operator=(const CdpClient&) = delete;

  // Sends one command with the default time-out and answers the whole reply
  // object ("id", "result" and, for session commands, "sessionId"). An empty
  // session counts as none. Failures (all navigation unless noted):
  //   "cdp error: {}"   the reply's "error" member, as compact JSON;
  //   timeout "cdp command '{method}' timed out"  no reply, or the send could
  //                     not complete, within the time-out;
  //   "cdp send: {}"    the write failed;
  //   "browser connection lost (cdp reader closed)"  the connection is gone.
  Result<Json> call(const std::optional<std::string>& session_id, const std::string& method,
                    Json params);
  // The same with this call's own time-out in milliseconds (counted once for
  // the send and once more, from the end of the send, for the reply).
  Result<Json> call_with_timeout(const std::optional<std::string>& session_id,
                                 const std::string& method, Json params, std::uint64_t timeout_ms);

  // Ends every call still waiting for a reply on `session_id` with `error`:
  // the page the session was attached to ended (its renderer crashed), and
  // no reply will come.
  void fail_calls_on(const std::string& session_id, const EngineError& error);

  // The same, but the wait also ends when `give_up` turns true: the answer is
  // then none (the browser may still be working on the command; its reply will
  // be dropped). A flag already true before the send still sends the command.
  // `give_up` must outlive the call.
  Result<std::optional<Json>> call_unless(const std::optional<std::string>& session_id,
                                          const std::string& method, Json params,
                                          std::uint64_t timeout_ms,
                                          const std::atomic<bool>& give_up);
  // One command of a batch for `call_all`; an empty session counts as none.
  struct Command {
    std::optional<std::string> session_id;
    std::string method;
    Json params;
    std::uint64_t timeout_ms;
  };
  // Sends every command of `batch` at once, in order, and then waits for each
  // reply. The browser works through a session's commands in the order they
  // come, so a batch acts as the same calls made one after another, but costs
  // one round trip instead of one per command. Answers one result per
  // command, in order, each as `call_with_timeout` would (its time-out counted
  // from the end of the sends).
  std::vector<Result<Json>> call_all(std::vector<Command> batch);
  // The same, but the waits also end when `give_up` turns true: each reply
  // not in by then answers none, as `call_unless` does (the commands were all
  // sent; their late replies are dropped). `give_up` must outlive the call.
  std::vector<Result<std::optional<Json>>> call_all_unless(std::vector<Command> batch,
                                                           const std::atomic<bool>& give_up);

  // Sends one command without waiting, neither for the write nor for the
  // reply (dropped when it comes); the command still takes the next id. Fails
  // only with "browser connection lost (cdp reader closed)"; a write that fails
  // later is not reported. Never blocks: callable from any thread, the
  // client's own workers and the arrival handler included.
  Status post(const std::optional<std::string>& session_id, const std::string& method, Json params);

  // Makes every call waiting with a give-up flag look at its flag now, so that
  // one raised a moment ago ends the call without waiting out a slice.
  void wake_waiting_calls();

  // Called on the client's dispatcher thread with each event as it is queued,
  // under the queue's lock. It must return quickly and must not call this
  // client (its event operations would deadlock on that lock, a command would
  // wait for a reply that only that thread can deliver). Setting a new hook
  // (or none) waits for a running hook to return, so that after
  // set_event_hook(nullptr) the old hook is never running.
  using EventHook = std::function<void(const CdpEvent&)>;
  void set_event_hook(EventHook hook);

  // Called on the client's dispatcher thread with each event before it is
  // queued, under the handler's own lock only; answers true when it has taken
  // the event, which is then dropped. It must return quickly, must not wait
  // for a lock that a caller of this client may hold while it waits for a
  // reply (only this thread delivers replies), and may call only `post` of
  // this client. Setting a new handler (or none) waits for a running one to
  // return.
  using ArrivalHandler = std::function<bool(const CdpEvent&)>;
  void set_arrival_handler(ArrivalHandler handler);

  // Removes and answers every queued event, oldest first. Never blocks on the browser.
  std::vector<CdpEvent> take_events();
  // Appends `events` in order behind the queue, then keeps its newest events
  // within kMaxQueuedEvents and kMaxQueuedBytes.
  void requeue_events(std::vector<CdpEvent> events);

  // The error of every call once the connection is lost: navigation
  // "browser connection lost (cdp reader closed)".
  static EngineError connection_lost_error();
  // True once the connection is gone for good. Never blocks.
  bool connection_lost() const;
  // Called once, on the client's dispatcher thread, when the connection is
  // lost after the hook was set, once every waiting call has been failed. Like
  // the event hook it must return quickly and must not call this client.
  // Setting a new hook (or none) waits for a running hook to return.
  using LossHook = std::function<void()>;
  void set_loss_hook(LossHook hook);

  std::uint64_t timeout_ms() const { return timeout_ms_; }

  struct Shared;

 private:
  CdpClient(std::shared_ptr<CdpRuntime> runtime, std::shared_ptr<CdpTransport> transport,
            std::uint64_t timeout_ms);

  // Declared first so that it is released last: the transport lives on it.
  std::shared_ptr<CdpRuntime> runtime_;
  std::shared_ptr<CdpTransport> transport_;
  // A command on its way: the reply slot it waits on (opaque outside client.cpp).
  struct SentCommand {
    std::shared_ptr<void> slot;
  };
  // Registers a reply slot and writes one command; `watched` marks a call
  // that also ends on a give-up flag.
  Result<SentCommand> send_command(const std::optional<std::string>& session_id,
                                   const std::string& method, Json params, std::uint64_t timeout_ms,
                                   bool watched);
  // The wire form of one command: compact, keys ascending, "sessionId" only
  // for a non-empty session.
  static std::string command_text(std::uint64_t id, const std::optional<std::string>& session_id,
                                  const std::string& method, Json params);
  // Waits for the reply of a sent command, the deadline, or `give_up` (when
  // given) turning true (answers none then).
  Result<std::optional<Json>> await_reply(const SentCommand& sent, const std::string& method,
                                          std::chrono::steady_clock::time_point deadline,
                                          const std::atomic<bool>* give_up);
  // Sends one command and waits for its reply, the time-out, or `give_up`
  // (when given) turning true (answers none then).
  std::vector<Result<std::optional<Json>>> send_all_and_wait(std::vector<Command> batch,
                                                             const std::atomic<bool>* give_up);
  Result<std::optional<Json>> send_and_wait(const std::optional<std::string>& session_id,
                                            const std::string& method, Json params,
                                            std::uint64_t timeout_ms,
                                            const std::atomic<bool>* give_up);

  std::shared_ptr<Shared> shared_;
  std::atomic<std::uint64_t> next_id_{1};
  std::uint64_t timeout_ms_;
};

}  // namespace quillet
