#include "cdp/client.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "engine/change_notifier.h"
#include "engine/command_deadline.h"
#include "engine/interrupt.h"

namespace quillet {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWaitSlice = std::chrono::milliseconds(50);
// A reply the host may stop waiting for (Ctrl-C): one not in after this
// long (an evaluation awaiting the page, a key a busy page holds up). The
// quick ones, a call's clean-up after its wait ended among them, still go
// through.
constexpr auto kInterruptibleAfter = std::chrono::milliseconds(100);

EngineError reader_closed() {
  return err(ErrorKind::Navigation, "browser connection lost (cdp reader closed)");
}

EngineError command_timed_out(const std::string& method) {
  return err(ErrorKind::Timeout, "cdp command '" + method + "' timed out");
}

// One-shot channel for one command's result. The dispatcher fills it; the
// calling thread waits on it. A second fill is ignored.
struct ReplySlot {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Result<Json>> result;
  // Set when the waiting call also ends on a give-up flag.
  bool watched = false;
  // The session the command was sent on; empty for the browser's own.
  std::string session;

  void deliver(Result<Json> r) {
    std::lock_guard<std::mutex> lk(mu);
    if (result) return;
    result.emplace(std::move(r));
    cv.notify_all();
  }
};

}  // namespace

struct CdpClient::Shared {
  std::mutex pending_mu;
  std::unordered_map<std::uint64_t, std::shared_ptr<ReplySlot>> pending;
  bool closed = false;  // under pending_mu: no slot may be added any more

  std::mutex events_mu;
  std::deque<CdpEvent> events;
  // The size of each queued event (beside `events`, in the same order) and
  // their sum: a page that logs large texts must not grow the host unseen.
  std::deque<std::size_t> event_sizes;
  std::size_t queued_bytes = 0;
  CdpClient::EventHook hook;  // under events_mu

  std::mutex arrival_mu;
  CdpClient::ArrivalHandler arrival;  // under arrival_mu

  std::atomic<bool> aborted{false};
  // Set by the dispatcher when reception ends for good (not by teardown).
  std::atomic<bool> lost{false};

  std::mutex loss_mu;
  CdpClient::LossHook loss_hook;  // under loss_mu

  // Marks the client closed and fails every waiting call.
  void close_all() {
    std::unordered_map<std::uint64_t, std::shared_ptr<ReplySlot>> taken;
    {
      std::lock_guard<std::mutex> lk(pending_mu);
      closed = true;
      taken.swap(pending);
    }
    for (auto& [id, slot] : taken) slot->deliver(reader_closed());
  }

  // Under events_mu.
  void append_locked(CdpEvent ev, std::size_t size) {
    events.push_back(std::move(ev));
    event_sizes.push_back(size);
    queued_bytes += size;
  }
  // Under events_mu: drops the oldest events beyond the count and byte bounds
  // (the newest event always stays).
  void trim_locked() {
    while (events.size() > 1 &&
           (events.size() > kMaxQueuedEvents || queued_bytes > CdpClient::kMaxQueuedBytes)) {
      queued_bytes -= event_sizes.front();
      event_sizes.pop_front();
      events.pop_front();
    }
  }

  void push_event(CdpEvent ev, std::size_t size) {
    std::lock_guard<std::mutex> lk(events_mu);
    append_locked(std::move(ev), size);
    // Under the queue's lock, so that whatever the hook wakes finds the event
    // queued, and without copying it.
    if (hook) hook(events.back());
    trim_locked();
  }

  // Routes one incoming text: a reply to its slot, an event to the queue.
  void dispatch(const std::string& text) {
    json::ParseOptions options;
    options.lenient_surrogates = true;
    auto parsed = json::parse(text, options);
    if (!parsed.ok()) return;
    Json& msg = *parsed;
    if (!msg.is_object()) return;

    auto id_it = msg.find("id");
    if (id_it != msg.end() && (id_it->is_number_unsigned() ||
                               (id_it->is_number_integer() && id_it->get<std::int64_t>() >= 0))) {
      const auto id = id_it->get<std::uint64_t>();
      std::shared_ptr<ReplySlot> slot;
      {
        std::lock_guard<std::mutex> lk(pending_mu);
        auto it = pending.find(id);
        if (it == pending.end()) return;
        slot = std::move(it->second);
        pending.erase(it);
      }
      auto error_it = msg.find("error");
      if (error_it != msg.end()) {
        slot->deliver(err(ErrorKind::Navigation, "cdp error: " + json::write(*error_it)));
      } else {
        slot->deliver(std::move(msg));
      }
      return;
    }

    auto method_it = msg.find("method");
    if (method_it == msg.end() || !method_it->is_string()) return;
    CdpEvent ev;
    ev.method = method_it->get<std::string>();
    auto params_it = msg.find("params");
    ev.params = params_it == msg.end() ? Json::object() : std::move(*params_it);
    auto session_it = msg.find("sessionId");
    if (session_it != msg.end() && session_it->is_string())
      ev.session_id = session_it->get<std::string>();
    {
      std::lock_guard<std::mutex> lk(arrival_mu);
      if (arrival && arrival(ev)) return;
    }
    push_event(std::move(ev), text.size());
  }
};

namespace {

// The dispatcher: takes one item at a time from the transport, in order, on a
// worker thread, and re-arms itself until reception ends.
void arm_dispatcher(const std::weak_ptr<CdpTransport>& weak_transport,
                    const std::shared_ptr<CdpClient::Shared>& shared) {
  auto transport = weak_transport.lock();
  if (!transport) return;
  transport->recv([weak_transport, shared](TransportItem item) {
    if (shared->aborted.load()) return;
    if (item.kind == TransportItem::Kind::Text) {
      shared->dispatch(item.text);
      arm_dispatcher(weak_transport, shared);
      return;
    }
    // An error or the end of the stream ends reception for good: nobody would
    // answer a waiting call any more, and nothing should pile up unread.
    shared->lost.store(true);
    shared->close_all();
    if (auto t = weak_transport.lock()) t->close();
    std::lock_guard<std::mutex> lk(shared->loss_mu);
    if (shared->loss_hook) shared->loss_hook();
  });
}

}  // namespace

CdpClient::CdpClient(std::shared_ptr<CdpRuntime> runtime, std::shared_ptr<CdpTransport> transport,
                     std::uint64_t timeout_ms)
    : runtime_(std::move(runtime)),
      transport_(std::move(transport)),
      shared_(std::make_shared<Shared>()),
      timeout_ms_(timeout_ms) {}

Result<std::unique_ptr<CdpClient>> CdpClient::connect(const std::string& ws_url,
                                                      std::uint64_t default_timeout_ms) {
  auto runtime = CdpRuntime::create();
  if (!runtime.ok()) return std::move(runtime).error();
  auto transport = WsTransport::connect(**runtime, ws_url);
  if (!transport.ok()) {
    (*runtime)->shutdown();
    return err(ErrorKind::Navigation, "cdp connect: " + transport.error().display());
  }
  std::unique_ptr<CdpClient> client(
      new CdpClient(std::move(runtime).value(), std::move(transport).value(), default_timeout_ms));
  arm_dispatcher(client->transport_, client->shared_);
  return client;
}

CdpClient::~CdpClient() {
  shared_->aborted.store(true);
  shared_->close_all();
  runtime_->shutdown();
  // The transport goes before the runtime it lives on (member order keeps the
  // runtime last); work still queued in the stopped loop is released with it.
  transport_.reset();
}

Result<Json> CdpClient::call(const std::optional<std::string>& session_id,
                             const std::string& method, Json params) {
  return call_with_timeout(session_id, method, std::move(params), timeout_ms_);
}

Result<Json> CdpClient::call_with_timeout(const std::optional<std::string>& session_id,
                                          const std::string& method, Json params,
                                          std::uint64_t timeout_ms) {
  auto answer = send_and_wait(session_id, method, std::move(params), timeout_ms, nullptr);
  if (!answer.ok()) return std::move(answer).error();
  return std::move(**answer);
}

Result<std::optional<Json>> CdpClient::call_unless(const std::optional<std::string>& session_id,
                                                   const std::string& method, Json params,
                                                   std::uint64_t timeout_ms,
                                                   const std::atomic<bool>& give_up) {
  return send_and_wait(session_id, method, std::move(params), timeout_ms, &give_up);
}

void CdpClient::wake_waiting_calls() {
  std::vector<std::shared_ptr<ReplySlot>> watched;
  {
    std::lock_guard<std::mutex> lk(shared_->pending_mu);
    for (const auto& [id, slot] : shared_->pending) {
      if (slot->watched) watched.push_back(slot);
    }
  }
  // Taking the slot's lock orders the wake after a waiter's look at its flag,
  // so a flag raised before this call is never missed.
  for (const auto& slot : watched) {
    std::lock_guard<std::mutex> lk(slot->mu);
    slot->cv.notify_all();
  }
}

void CdpClient::fail_calls_on(const std::string& session_id, const EngineError& error) {
  if (session_id.empty()) return;
  std::vector<std::shared_ptr<ReplySlot>> ended;
  {
    std::lock_guard<std::mutex> lk(shared_->pending_mu);
    for (const auto& [id, slot] : shared_->pending) {
      if (slot->session == session_id) ended.push_back(slot);
    }
  }
  for (const auto& slot : ended) slot->deliver(error);
}

EngineError CdpClient::connection_lost_error() { return reader_closed(); }

bool CdpClient::connection_lost() const {
  return shared_->lost.load() || transport_->reading_ended();
}

void CdpClient::set_loss_hook(LossHook hook) {
  std::lock_guard<std::mutex> lk(shared_->loss_mu);
  shared_->loss_hook = std::move(hook);
}

void CdpClient::set_arrival_handler(ArrivalHandler handler) {
  std::lock_guard<std::mutex> lk(shared_->arrival_mu);
  shared_->arrival = std::move(handler);
}

void CdpClient::set_event_hook(EventHook hook) {
  std::lock_guard<std::mutex> lk(shared_->events_mu);
  shared_->hook = std::move(hook);
}

Result<std::optional<Json>> CdpClient::send_and_wait(const std::optional<std::string>& session_id,
                                                     const std::string& method, Json params,
                                                     std::uint64_t timeout_ms,
                                                     const std::atomic<bool>* give_up) {
  // A caller whose own deadline has passed gets no command sent: on a page
  // that does not answer, each one would only queue behind the others.
  if (CommandDeadline::bound_ms(timeout_ms) == 0) return command_timed_out(method);
  auto sent = send_command(session_id, method, std::move(params), timeout_ms, give_up != nullptr);
  if (!sent.ok()) return std::move(sent).error();
  return await_reply(*sent, method, CommandDeadline::bound(saturating_deadline_ms(timeout_ms)),
                     give_up);
}

std::vector<Result<Json>> CdpClient::call_all(std::vector<Command> batch) {
  std::vector<Result<Json>> out;
  out.reserve(batch.size());
  for (auto& reply : send_all_and_wait(std::move(batch), nullptr)) {
    if (!reply.ok()) {
      out.emplace_back(std::move(reply).error());
    } else {
      out.emplace_back(std::move(**reply));
    }
  }
  return out;
}

std::vector<Result<std::optional<Json>>> CdpClient::call_all_unless(
    std::vector<Command> batch, const std::atomic<bool>& give_up) {
  return send_all_and_wait(std::move(batch), &give_up);
}

std::vector<Result<std::optional<Json>>> CdpClient::send_all_and_wait(
    std::vector<Command> batch, const std::atomic<bool>* give_up) {
  std::vector<Result<SentCommand>> sent;
  sent.reserve(batch.size());
  for (auto& command : batch) {
    if (CommandDeadline::bound_ms(command.timeout_ms) == 0) {
      sent.emplace_back(command_timed_out(command.method));
      continue;
    }
    sent.emplace_back(send_command(command.session_id, command.method, std::move(command.params),
                                   command.timeout_ms, give_up != nullptr));
  }
  // Each reply gets its own time-out from the end of the sends, as a single
  // call counts it from the end of its send.
  std::vector<Clock::time_point> deadlines;
  deadlines.reserve(batch.size());
  for (const auto& command : batch)
    deadlines.push_back(CommandDeadline::bound(saturating_deadline_ms(command.timeout_ms)));
  std::vector<Result<std::optional<Json>>> out;
  out.reserve(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (!sent[i].ok()) {
      out.emplace_back(std::move(sent[i]).error());
      continue;
    }
    out.emplace_back(await_reply(*sent[i], batch[i].method, deadlines[i], give_up));
  }
  return out;
}

Result<CdpClient::SentCommand> CdpClient::send_command(const std::optional<std::string>& session_id,
                                                       const std::string& method, Json params,
                                                       std::uint64_t timeout_ms, bool watched) {
  const std::uint64_t id = next_id_.fetch_add(1);
  auto slot = std::make_shared<ReplySlot>();
  slot->watched = watched;
  if (session_id) slot->session = *session_id;
  {
    std::lock_guard<std::mutex> lk(shared_->pending_mu);
    if (shared_->closed) return reader_closed();
    shared_->pending[id] = slot;
  }
  auto forget_slot = [&] {
    std::lock_guard<std::mutex> lk(shared_->pending_mu);
    shared_->pending.erase(id);
  };
  if (transport_->reading_ended()) {
    forget_slot();
    return reader_closed();
  }

  Status sent = transport_->send(command_text(id, session_id, method, std::move(params)),
                                 CommandDeadline::bound(saturating_deadline_ms(timeout_ms)));
  if (!sent.ok()) {
    forget_slot();
    if (transport_->reading_ended()) return reader_closed();
    if (sent.error().kind == ErrorKind::Timeout) return command_timed_out(method);
    return std::move(sent).error();
  }
  return SentCommand{std::move(slot)};
}

std::string CdpClient::command_text(std::uint64_t id, const std::optional<std::string>& session_id,
                                    const std::string& method, Json params) {
  Json command = Json::object();
  command["id"] = id;
  command["method"] = method;
  command["params"] = std::move(params);
  if (session_id && !session_id->empty()) command["sessionId"] = *session_id;
  return json::write(command);
}

Status CdpClient::post(const std::optional<std::string>& session_id, const std::string& method,
                       Json params) {
  if (shared_->lost.load() || transport_->reading_ended()) return reader_closed();
  transport_->post(command_text(next_id_.fetch_add(1), session_id, method, std::move(params)));
  return {};
}

Result<std::optional<Json>> CdpClient::await_reply(const SentCommand& sent,
                                                   const std::string& method,
                                                   std::chrono::steady_clock::time_point deadline,
                                                   const std::atomic<bool>* give_up) {
  ReplySlot& slot = *std::static_pointer_cast<ReplySlot>(sent.slot);
  const auto started = Clock::now();
  std::unique_lock<std::mutex> lk(slot.mu);
  while (!slot.result) {
    const auto now = Clock::now();
    // The slot stays registered: a late reply removes it and is dropped.
    if (now >= deadline) return command_timed_out(method);
    if (give_up && give_up->load(std::memory_order_acquire)) return std::optional<Json>();
    if (now - started >= kInterruptibleAfter && InterruptCheck::interrupted())
      return InterruptCheck::error();
    slot.cv.wait_until(lk, std::min(deadline, now + kWaitSlice));
  }
  if (!slot.result->ok()) return std::move(*slot.result).error();
  return std::optional<Json>(std::move(*slot.result).value());
}

std::vector<CdpEvent> CdpClient::take_events() {
  std::deque<CdpEvent> taken;
  {
    std::lock_guard<std::mutex> lk(shared_->events_mu);
    taken.swap(shared_->events);
    shared_->event_sizes.clear();
    shared_->queued_bytes = 0;
  }
  return std::vector<CdpEvent>(std::make_move_iterator(taken.begin()),
                               std::make_move_iterator(taken.end()));
}

void CdpClient::requeue_events(std::vector<CdpEvent> events) {
  if (events.empty()) return;
  std::lock_guard<std::mutex> lk(shared_->events_mu);
  for (auto& ev : events) {
    const std::size_t size = event::approximate_size(ev);
    shared_->append_locked(std::move(ev), size);
  }
  shared_->trim_locked();
}

}  // namespace quillet
