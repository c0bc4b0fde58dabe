// The one file that includes Boost.Asio and Boost.Beast: they are slow to
// compile, so the rest of the client sees only transport.h.
#include "cdp/transport.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "json/utf8.h"

namespace quillet {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kMaxMessageBytes = 64u * 1024u * 1024u;
// Waits on condition variables wake at least this often.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

struct WsUrl {
  std::string host;         // without brackets, for resolving
  std::string port;         // decimal
  std::string host_header;  // the authority as written
  std::string target;       // path and query, at least "/"
};

// Splits "ws://host[:port][/path]". The error text fills "cdp connect {url}: {}".
Result<WsUrl> parse_ws_url(const std::string& url) {
  constexpr std::string_view kWs = "ws://";
  constexpr std::string_view kWss = "wss://";
  std::string_view u = url;
  if (u.substr(0, kWss.size()) == kWss) {
    return err(ErrorKind::Navigation, "wss is not supported (plain ws only)");
  }
  if (u.substr(0, kWs.size()) != kWs) {
    return err(ErrorKind::Navigation, "URL scheme is not ws");
  }
  u.remove_prefix(kWs.size());
  WsUrl out;
  const auto slash = u.find('/');
  std::string_view authority = u.substr(0, slash);
  out.target = slash == std::string_view::npos ? "/" : std::string(u.substr(slash));
  if (authority.empty()) return err(ErrorKind::Navigation, "URL has no host");
  out.host_header = std::string(authority);
  std::string_view port;
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return err(ErrorKind::Navigation, "invalid IPv6 host");
    out.host = std::string(authority.substr(1, close - 1));
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return err(ErrorKind::Navigation, "invalid host");
      port = rest.substr(1);
    }
  } else {
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
      out.host = std::string(authority.substr(0, colon));
      port = authority.substr(colon + 1);
    } else {
      out.host = std::string(authority);
    }
  }
  if (out.host.empty()) return err(ErrorKind::Navigation, "URL has no host");
  if (port.empty()) {
    out.port = "80";
  } else {
    unsigned value = 0;
    for (char ch : port) {
      if (ch < '0' || ch > '9') return err(ErrorKind::Navigation, "invalid port");
      value = value * 10 + static_cast<unsigned>(ch - '0');
      if (value > 65535) return err(ErrorKind::Navigation, "invalid port");
    }
    out.port = std::string(port);
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Runtime

struct CdpRuntime::Impl {
  net::io_context ioc{2};
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  std::thread workers[2];
  std::thread::id worker_ids[2];
  std::atomic<bool> stopping{false};

  void run() {
    // A handler that throws must not take the worker down with it.
    for (;;) {
      try {
        ioc.run();
        return;
      } catch (...) {}
    }
  }

  void join_workers() {
    for (auto& t : workers) {
      if (t.joinable()) t.join();
    }
  }

  ~Impl() {
    // Only reached with both workers joined, except when shutdown had no
    // helper thread; then the Impl is deliberately kept alive.
    for (auto& t : workers) {
      if (t.joinable()) t.detach();
    }
  }
};

Result<std::shared_ptr<CdpRuntime>> CdpRuntime::create() {
  std::shared_ptr<Impl> impl;
  try {
    impl = std::make_shared<Impl>();
    impl->work.emplace(impl->ioc.get_executor());
    for (int i = 0; i < 2; ++i) {
      Impl* p = impl.get();
      impl->workers[i] = std::thread([p] { p->run(); });
      impl->worker_ids[i] = impl->workers[i].get_id();
    }
  } catch (const std::exception& e) {
    if (impl) {
      impl->work.reset();
      impl->ioc.stop();
      impl->join_workers();
    }
    return err(ErrorKind::Internal, std::string("cdp runtime: ") + e.what());
  }
  return std::shared_ptr<CdpRuntime>(new CdpRuntime(std::move(impl)));
}

CdpRuntime::~CdpRuntime() { shutdown(); }

bool CdpRuntime::on_worker_thread() const {
  const auto self = std::this_thread::get_id();
  return self == impl_->worker_ids[0] || self == impl_->worker_ids[1];
}

void CdpRuntime::shutdown() {
  if (impl_->stopping.exchange(true)) return;
  impl_->work.reset();
  impl_->ioc.stop();
  if (!on_worker_thread()) {
    impl_->join_workers();
    return;
  }
  // A worker cannot join itself: a helper joins both once this worker has
  // returned from its handler, and releases the loop afterwards.
  try {
    std::thread([impl = impl_] { impl->join_workers(); }).detach();
  } catch (...) {
    const auto self = std::this_thread::get_id();
    for (auto& t : impl_->workers) {
      if (!t.joinable()) continue;
      if (t.get_id() == self) {
        t.detach();
      } else {
        t.join();
      }
    }
    // This worker is still inside the loop: keep the loop alive for good.
    new std::shared_ptr<Impl>(impl_);
  }
}

// ---------------------------------------------------------------------------
// Transport

namespace {

// One outgoing message and its waiting sender.
struct WriteJob {
  explicit WriteJob(std::string t) : text(std::move(t)) {}
  std::string text;
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  bool abandoned = false;  // the sender gave up before the write began
  bool done = false;
  Status result;

  bool try_start() {
    std::lock_guard<std::mutex> lk(mu);
    if (abandoned) return false;
    started = true;
    return true;
  }
  void finish(Status s) {
    std::lock_guard<std::mutex> lk(mu);
    if (done) return;
    done = true;
    result = std::move(s);
    cv.notify_all();
  }
};

EngineError connection_closed_send_error() {
  return err(ErrorKind::Navigation, "cdp send: connection closed");
}

}  // namespace

struct WsTransport::Impl : std::enable_shared_from_this<WsTransport::Impl> {
  explicit Impl(net::io_context& ioc) : strand(net::make_strand(ioc)), ws(strand), timer(strand) {}

  net::strand<net::io_context::executor_type> strand;
  websocket::stream<beast::tcp_stream> ws;
  net::steady_timer timer;
  beast::flat_buffer buffer;
  std::atomic<bool> ended{false};

  // Everything below is touched on the strand only.
  std::deque<TransportItem> items;
  std::deque<TransportHandler> receivers;
  bool reader_done = false;
  bool closing = false;
  std::deque<std::shared_ptr<WriteJob>> writes;
  bool writing = false;

  void close_socket() {
    boost::system::error_code ec;
    auto& sock = beast::get_lowest_layer(ws).socket();
    sock.shutdown(tcp::socket::shutdown_both, ec);
    sock.close(ec);
  }

  void start_reading() { do_read(); }

  void do_read() {
    ws.async_read(buffer, [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
      self->on_read(ec);
    });
  }

  void on_read(boost::system::error_code ec) {
    if (ec) {
      // Our own close() aborts the read; that is an end, not a failure.
      const bool orderly = closing || ec == websocket::error::closed || ec == net::error::eof;
      if (!orderly)
        items.push_back(
            TransportItem::failure(err(ErrorKind::Navigation, "cdp recv: " + ec.message())));
      finish_reading();
      return;
    }
    std::string text(static_cast<const char*>(buffer.data().data()), buffer.size());
    buffer.consume(buffer.size());
    if (ws.got_text() || is_valid_utf8(text)) {
      items.push_back(TransportItem::make_text(std::move(text)));
    } else {
      items.push_back(TransportItem::failure(err(ErrorKind::Navigation, "cdp: non-utf8 binary")));
    }
    pump();
    if (closing) {
      finish_reading();
      return;
    }
    do_read();
  }

  void finish_reading() {
    reader_done = true;
    ended.store(true);
    close_socket();
    fail_queued_writes();
    pump();
  }

  // Hands queued items to waiting receivers, oldest first.
  void pump() {
    while (!receivers.empty()) {
      TransportItem item;
      if (!items.empty()) {
        item = std::move(items.front());
        items.pop_front();
      } else if (!reader_done) {
        return;
      }
      TransportHandler handler = std::move(receivers.front());
      receivers.pop_front();
      handler(std::move(item));
    }
  }

  void enqueue_write(std::shared_ptr<WriteJob> job) {
    if (closing || reader_done) {
      job->finish(connection_closed_send_error());
      return;
    }
    writes.push_back(std::move(job));
    if (!writing) write_next();
  }

  void write_next() {
    while (!writes.empty() && !writes.front()->try_start()) writes.pop_front();
    if (writes.empty()) {
      writing = false;
      return;
    }
    writing = true;
    auto job = writes.front();
    ws.text(true);
    ws.async_write(net::buffer(job->text), [self = shared_from_this(), job](
                                               boost::system::error_code ec, std::size_t) {
      if (!self->writes.empty() && self->writes.front() == job) self->writes.pop_front();
      job->finish(ec ? Status(err(ErrorKind::Navigation, "cdp send: " + ec.message())) : Status());
      self->write_next();
    });
  }

  // Fails every message not yet on the wire; the one being written fails by
  // itself once the socket is closed.
  void fail_queued_writes() {
    auto first = writes.begin();
    if (writing && first != writes.end()) ++first;
    for (auto it = first; it != writes.end(); ++it) (*it)->finish(connection_closed_send_error());
    writes.erase(first, writes.end());
  }
};

Result<std::shared_ptr<WsTransport>> WsTransport::connect(CdpRuntime& runtime,
                                                          const std::string& url,
                                                          std::chrono::milliseconds limit) {
  auto connect_error = [&url](const std::string& reason) {
    return err(ErrorKind::Navigation, "cdp connect " + url + ": " + reason);
  };
  auto parsed = parse_ws_url(url);
  if (!parsed.ok()) return connect_error(parsed.error().message);
  const WsUrl parts = std::move(parsed).value();

  auto& ioc = runtime.impl()->ioc;
  std::shared_ptr<Impl> impl;
  tcp::resolver::results_type endpoints;
  try {
    impl = std::make_shared<Impl>(ioc);
    // Resolved here, on the calling thread: the loop's own resolver would
    // start a third thread. DevTools URLs name literal addresses or localhost.
    tcp::resolver resolver(ioc);
    boost::system::error_code ec;
    endpoints = resolver.resolve(parts.host, parts.port, ec);
    if (ec) return connect_error(ec.message());
  } catch (const std::exception& e) {
    return connect_error(e.what());
  }

  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    bool finished = false;   // strand only
    bool timed_out = false;  // strand only
    boost::system::error_code ec;
  };
  auto state = std::make_shared<State>();

  auto finish = [impl, state](boost::system::error_code ec) {
    if (state->finished) return;
    state->finished = true;
    impl->timer.cancel();
    if (!ec) {
      impl->ws.read_message_max(kMaxMessageBytes);
      impl->ws.auto_fragment(false);
      impl->start_reading();
    }
    std::lock_guard<std::mutex> lk(state->mu);
    state->ec = state->timed_out ? boost::system::error_code(net::error::timed_out) : ec;
    state->done = true;
    state->cv.notify_all();
  };

  try {
    net::post(impl->strand, [impl, state, finish, endpoints, parts, limit] {
      impl->timer.expires_after(limit);
      impl->timer.async_wait([impl, state](boost::system::error_code ec) {
        if (ec || state->finished) return;
        state->timed_out = true;
        impl->close_socket();
      });
      beast::get_lowest_layer(impl->ws).async_connect(
          endpoints,
          [impl, state, finish, parts](boost::system::error_code ec, const tcp::endpoint&) {
            if (ec || state->timed_out) return finish(ec ? ec : net::error::operation_aborted);
            // Commands are small request/reply exchanges: with Nagle's
            // algorithm a message spanning two segments waits for the
            // peer's delayed acknowledgement (about 40 ms) before its tail
            // is sent.
            boost::system::error_code ignored;
            beast::get_lowest_layer(impl->ws).socket().set_option(tcp::no_delay(true), ignored);
            impl->ws.async_handshake(parts.host_header, parts.target,
                                     [finish](boost::system::error_code hec) { finish(hec); });
          });
    });
  } catch (const std::exception& e) {
    return connect_error(e.what());
  }

  // The timer bounds the attempt; the extra margin only guards against a
  // loop that no longer runs.
  const auto hard_deadline = Clock::now() + limit + std::chrono::seconds(2);
  std::unique_lock<std::mutex> lk(state->mu);
  while (!state->done) {
    const auto now = Clock::now();
    if (now >= hard_deadline) {
      lk.unlock();
      net::post(impl->strand, [impl] { impl->close_socket(); });
      return err(ErrorKind::Navigation, "cdp connect timeout: " + url);
    }
    state->cv.wait_until(lk, std::min(hard_deadline, now + kWaitSlice));
  }
  if (state->ec == net::error::timed_out)
    return err(ErrorKind::Navigation, "cdp connect timeout: " + url);
  if (state->ec) return connect_error(state->ec.message());
  return std::shared_ptr<WsTransport>(new WsTransport(std::move(impl)));
}

WsTransport::~WsTransport() { close(); }

Status WsTransport::send(std::string text, Clock::time_point deadline) {
  if (impl_->ended.load()) return connection_closed_send_error();
  auto job = std::make_shared<WriteJob>(std::move(text));
  try {
    net::post(impl_->strand, [impl = impl_, job] { impl->enqueue_write(job); });
  } catch (const std::exception& e) {
    return err(ErrorKind::Navigation, std::string("cdp send: ") + e.what());
  }
  std::unique_lock<std::mutex> lk(job->mu);
  while (!job->done) {
    const auto now = Clock::now();
    if (now >= deadline) {
      job->abandoned = true;
      return err(ErrorKind::Timeout, "cdp send timed out");
    }
    job->cv.wait_until(lk, std::min(deadline, now + kWaitSlice));
  }
  return job->result;
}

void WsTransport::post(std::string text) {
  if (impl_->ended.load()) return;
  auto job = std::make_shared<WriteJob>(std::move(text));
  try {
    // Dispatched rather than posted: from the dispatcher (already on the
    // strand) the write starts before its handler returns.
    net::dispatch(impl_->strand, [impl = impl_, job] { impl->enqueue_write(job); });
  } catch (...) {
    // Only an allocation failure gets here; the text is then not sent, as
    // when the connection has closed.
  }
}

void WsTransport::recv(TransportHandler handler) {
  try {
    net::post(impl_->strand, [impl = impl_, h = std::move(handler)]() mutable {
      impl->receivers.push_back(std::move(h));
      impl->pump();
    });
  } catch (...) {
    // Only an allocation failure gets here; the receiver then never runs,
    // like one posted to a loop that has stopped.
  }
}

bool WsTransport::reading_ended() const { return impl_->ended.load(); }

void WsTransport::close() {
  impl_->ended.store(true);
  try {
    net::post(impl_->strand, [impl = impl_] {
      if (impl->closing) return;
      impl->closing = true;
      if (!impl->reader_done) {
        // The pending read completes as aborted and ends the reader.
        impl->close_socket();
      }
      impl->fail_queued_writes();
      impl->pump();
    });
  } catch (...) {}
}

}  // namespace quillet
