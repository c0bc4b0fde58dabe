// The WebSocket transport and the DevTools client against a scripted fake
// browser: a small synchronous Beast server on 127.0.0.1 that runs one script
// per connection on its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "cdp/client.h"
#include "cdp/discovery.h"
#include "cdp/transport.h"
#include "engine/command_deadline.h"

namespace quillet {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A thread-safe queue the server script and the test talk through.
template <class T>
class Mailbox {
 public:
  // Pushed under the lock, so an item put before anyone waits is not lost: take's predicate looks
  // at the queue itself and finds it without needing the notification.
  void put(T v) {
    std::lock_guard<std::mutex> lk(mu_);
    items_.push_back(std::move(v));
    cv_.notify_all();
  }
  // Blocks until an item is there or the time runs out, and then answers none. The bounded wait
  // turns a message that never comes into a failed check rather than a hung test. Short time-outs
  // such as 50 ms or 100 ms serve the opposite purpose: showing that nothing was put.
  std::optional<T> take(std::chrono::milliseconds timeout = 10s) {
    std::unique_lock<std::mutex> lk(mu_);
    if (!cv_.wait_for(lk, timeout, [&] { return !items_.empty(); })) return std::nullopt;
    T v = std::move(items_.front());
    items_.pop_front();
    return v;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<T> items_;
};

// One accepted WebSocket connection, driven synchronously by a script.
class Conn {
 public:
  // The callback captures this, so a Conn has to stay where it was built. Beast runs it from
  // inside a read, which means the pong count rises only while the script is in read() or
  // read_json(); a script that wants the count must read first.
  explicit Conn(tcp::socket sock) : ws_(std::move(sock)) {
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::pong) pongs_.fetch_add(1);
    });
  }
  bool accept() {
    beast::error_code ec;
    ws_.accept(ec);
    // Beast would split a large write into several frames; with this off, a message goes out as
    // one. The read limit is raised because Beast's default of 16 MiB would end the connection on
    // a bigger command.
    ws_.auto_fragment(false);
    ws_.read_message_max(256u * 1024u * 1024u);
    return !ec;
  }
  // The next data message, or none when the connection ended.
  std::optional<std::string> read() {
    // Text and binary messages are answered alike, and any error, whether a close frame, a reset
    // or the shutdown made by ~FakeBrowser, becomes none. Scripts use that to leave their loops
    // when the client goes away.
    beast::flat_buffer buf;
    beast::error_code ec;
    ws_.read(buf, ec);
    if (ec) return std::nullopt;
    return beast::buffers_to_string(buf.data());
  }
  // A null Json stands for an ended connection, so scripts test is_null() before they look up
  // "id". An exception from the parse ends the script and is reported by the server thread.
  Json read_json() {
    auto text = read();
    if (!text) return Json();
    return Json::parse(*text);
  }
  void text(const std::string& s) {
    ws_.text(true);
    // A write error is dropped here: the client may already have gone, and a script that goes on
    // to read learns of it there.
    beast::error_code ec;
    ws_.write(net::buffer(s), ec);
  }
  void binary(const std::string& s) {
    ws_.binary(true);
    beast::error_code ec;
    ws_.write(net::buffer(s), ec);
  }
  void reply(std::uint64_t id, Json result) {
    Json r = Json::object();
    r["id"] = id;
    r["result"] = std::move(result);
    text(r.dump());
  }
  // Sends an empty ping and returns without waiting. The client's pong is still unread at this
  // point and is counted during the script's next read.
  void ping() {
    beast::error_code ec;
    ws_.ping({}, ec);
  }
  // A close frame; waits for the client's answer.
  void close() {
    beast::error_code ec;
    ws_.close(websocket::close_code::normal, ec);
  }
  // The end of the TCP stream without any close frame.
  void drop() {
    beast::error_code ec;
    ws_.next_layer().shutdown(tcp::socket::shutdown_both, ec);
    ws_.next_layer().close(ec);
  }
  int pongs() const { return pongs_.load(); }
  // Lets FakeBrowser keep the descriptor, so that its destructor can interrupt a blocking call on
  // this connection from the test's thread.
  int native() { return ws_.next_layer().native_handle(); }

 private:
  websocket::stream<tcp::socket> ws_;
  std::atomic<int> pongs_{0};
};

// Serves a single connection: the thread accepts it, runs the script once and then parks until the
// destructor. Scripts capture the test's mailboxes by reference, so those must be declared before
// the server; they then outlive the join in its destructor. Clients are declared after it and so
// disconnect first.
class FakeBrowser {
 public:
  using Script = std::function<void(Conn&)>;
  // Silent accepts the TCP connection but leaves the WebSocket handshake unanswered, so a
  // connecting client can end only by its own time-out. The script is not run in that mode.
  enum class Mode { WebSocket, Silent };

  explicit FakeBrowser(Script script, Mode mode = Mode::WebSocket)
      : acceptor_(ioc_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
    // Port 0 makes the system pick a free port, read back here. The acceptor is already listening
    // when the constructor returns, so a client may connect before the thread has reached its
    // accept.
    port_ = acceptor_.local_endpoint().port();
    // Started in the constructor's body, not in the initialiser list: mu_, cv_, stopping_ and
    // conn_fd_ are declared after thread_ but are already initialised by now, and the thread uses
    // them.
    thread_ = std::thread([this, script = std::move(script), mode] {
      beast::error_code ec;
      tcp::socket sock(ioc_);
      acceptor_.accept(sock, ec);
      // Reached when the destructor shuts the listener down before a client came; there is no
      // connection to hold, so the thread just ends.
      if (ec) return;
      Conn conn(std::move(sock));
      {
        // The destructor reads conn_fd_ on the test's thread, hence the lock.
        std::lock_guard<std::mutex> lk(mu_);
        conn_fd_ = conn.native();
      }
      if (mode == Mode::WebSocket && conn.accept()) {
        try {
          script(conn);
        } catch (const std::exception& e) {
          // An exception that left the thread's function would terminate the whole test program;
          // as a recorded failure it costs only this test.
          ADD_FAILURE() << "server script threw: " << e.what();
        }
      }
      // Keep the connection as the script left it until the test ends.
      std::unique_lock<std::mutex> lk(mu_);
      // conn is a local of this thread, and returning would close its socket. Waiting here lets a
      // test see a peer that has finished its script but is still connected. The predicate also
      // covers a destructor that set stopping_ before the wait began.
      cv_.wait(lk, [&] { return stopping_; });
    });
  }
  // Sockets are shut down rather than closed, which wakes the thread's blocking calls while
  // leaving it the owner of the descriptors. A script waiting in a Mailbox is not woken by this,
  // so the join can last as long as that take's time-out.
  ~FakeBrowser() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      stopping_ = true;
      // Unblocks an accept or a read the script may still be in.
      ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
      // -1 means that no client was accepted.
      if (conn_fd_ >= 0) ::shutdown(conn_fd_, SHUT_RDWR);
      cv_.notify_all();
    }
    // Joined after the lock's scope has closed: the thread has to take mu_ again to get out of its
    // wait, so joining under the lock would deadlock.
    thread_.join();
  }
  std::string url() const {
    return "ws://127.0.0.1:" + std::to_string(port_) + "/devtools/browser/fake";
  }

 private:
  net::io_context ioc_;
  tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  int conn_fd_ = -1;
};

// Yields an address at which the tests expect nobody to listen. If no port could be had, the
// failure is already recorded and port 1 merely keeps the URL well formed.
std::string refused_url() {
  auto port = discovery::free_port();
  EXPECT_TRUE(port.ok());
  return "ws://127.0.0.1:" + std::to_string(port.ok() ? *port : 1) + "/devtools/browser/x";
}

// ---------------------------------------------------------------------------
// Transport

struct Connected {
  std::shared_ptr<CdpRuntime> runtime;
  std::shared_ptr<WsTransport> transport;
  // The runtime is stopped before the transport reference is let go. Both pointers may be null:
  // the connection can have failed, or the test can have handed its references to a handler.
  ~Connected() {
    if (runtime) runtime->shutdown();
    transport.reset();
  }
};

// ASSERT macros need a function returning void, so failures are recorded with EXPECT here. After a
// failed connect the transport stays null, and callers assert on it before using it.
Connected open_transport(const std::string& url) {
  Connected c;
  auto rt = CdpRuntime::create();
  EXPECT_TRUE(rt.ok());
  c.runtime = std::move(rt).value();
  auto t = WsTransport::connect(*c.runtime, url);
  EXPECT_TRUE(t.ok()) << t.error().message;
  if (t.ok()) c.transport = std::move(t).value();
  return c;
}

std::optional<TransportItem> next_item(CdpTransport& t,
                                       std::chrono::seconds patience = std::chrono::seconds(5)) {
  // Shared with the callback because the wait below may give up first: an item that arrives later
  // then still finds a live promise to fulfil. Each call asks for one item, and none means that
  // patience ran out.
  auto p = std::make_shared<std::promise<TransportItem>>();
  auto f = p->get_future();
  t.recv([p](TransportItem item) { p->set_value(std::move(item)); });
  if (f.wait_for(patience) != std::future_status::ready) return std::nullopt;
  return f.get();
}

// The server sends its first messages in one go and then blocks in read until the test sends its
// go-ahead, so the close frame cannot overtake the pong check. The ping produces no item of its
// own; it shows only in the pong count.
TEST(WsTransport, DeliversMessagesInWireOrder) {
  Mailbox<int> pongs;
  FakeBrowser server([&](Conn& c) {
    c.text("first");
    c.binary("zweite \xC3\xA4");  // valid UTF-8 in a binary frame
    c.ping();
    c.binary(std::string("\xFF\xFE", 2));
    c.text("after-bad");
    c.read();  // the test's go-ahead; the client's pong comes before it
    pongs.put(c.pongs());
    c.close();
  });
  Connected c = open_transport(server.url());
  ASSERT_TRUE(c.transport);

  struct Expect {
    TransportItem::Kind kind;
    std::string text;
  };
  // The undecodable binary frame gives an error item but does not end the stream, since
  // "after-bad" still follows. Closed is listed twice because a recv made after the end must
  // answer Closed again instead of waiting.
  const std::vector<Expect> expected = {
      {TransportItem::Kind::Text, "first"},
      {TransportItem::Kind::Text, "zweite \xC3\xA4"},
      {TransportItem::Kind::Error, "cdp: non-utf8 binary"},
      {TransportItem::Kind::Text, "after-bad"},
      {TransportItem::Kind::Closed, ""},
      {TransportItem::Kind::Closed, ""},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Four items are in by now, and the ping was sent before the last two of them, so the client
    // has read past it. Its pong therefore goes out ahead of "go on", and the server's single read
    // handles both.
    if (i == 4) {
      ASSERT_TRUE(c.transport->send("go on", Clock::now() + 2s).ok());
    }
    auto item = next_item(*c.transport);
    ASSERT_TRUE(item) << "no item " << i;
    EXPECT_EQ(item->kind, expected[i].kind) << "item " << i;
    if (expected[i].kind == TransportItem::Kind::Text) {
      EXPECT_EQ(item->text, expected[i].text);
    }
    if (expected[i].kind == TransportItem::Kind::Error) {
      EXPECT_EQ(item->error.kind, ErrorKind::Navigation);
      EXPECT_EQ(item->error.message, expected[i].text);
    }
  }
  auto answered = pongs.take();
  ASSERT_TRUE(answered);
  EXPECT_EQ(*answered, 1) << "the ping was not answered";
  EXPECT_TRUE(c.transport->reading_ended());
  Status late = c.transport->send("x", Clock::now() + 2s);
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().kind, ErrorKind::Navigation);
  // rfind with position 0 can match only at the start of the string, so comparing with 0 is a
  // starts-with test. The rest of the text comes from the system and is left unchecked.
  EXPECT_EQ(late.error().message.rfind("cdp send: ", 0), 0u) << late.error().message;
}

TEST(WsTransport, MessageAboveLimitIsAReadError) {
  // 64 * 1024 * 1024 + 1 = 67,108,865 bytes, a single byte above the limit.
  FakeBrowser server([](Conn& c) { c.text(std::string(64u * 1024u * 1024u + 1u, 'x')); });
  Connected c = open_transport(server.url());
  ASSERT_TRUE(c.transport);
  // The message arrives in fragments, so the limit is passed only after 64 MiB
  // have been read: seconds on a busy machine.
  auto item = next_item(*c.transport, std::chrono::seconds(60));
  ASSERT_TRUE(item);
  ASSERT_EQ(item->kind, TransportItem::Kind::Error);
  EXPECT_EQ(item->error.message.rfind("cdp recv: ", 0), 0u) << item->error.message;
  // An oversized message ends the stream: the error is delivered once and the next recv answers
  // Closed. The non-UTF-8 frame in the test above behaves differently, as messages still follow
  // it.
  auto after = next_item(*c.transport);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->kind, TransportItem::Kind::Closed);
}

TEST(WsTransport, ConnectFailuresNameTheUrl) {
  auto rt = CdpRuntime::create();
  ASSERT_TRUE(rt.ok());
  const std::string refused = refused_url();
  FakeBrowser silent([](Conn&) {}, FakeBrowser::Mode::Silent);
  const std::string silent_url = silent.url();

  struct Case {
    std::string url;
    std::string prefix;
  };
  // The prefixes tell two outcomes apart: a connect that failed names the URL followed by a
  // reason, while one that ran out of time says "timeout" first. The 300 ms limit is passed in for
  // every case, so the 3 s bound leaves ample room.
  const std::vector<Case> cases = {
      {refused, "cdp connect " + refused + ": "},
      {"wss://127.0.0.1:1/devtools/browser/x",
       "cdp connect wss://127.0.0.1:1/devtools/browser/x: "},
      {"http://127.0.0.1:1/", "cdp connect http://127.0.0.1:1/: "},
      {silent_url, "cdp connect timeout: " + silent_url},
  };
  for (const auto& tc : cases) {
    const auto start = Clock::now();
    auto t = WsTransport::connect(**rt, tc.url, 300ms);
    ASSERT_FALSE(t.ok()) << tc.url;
    EXPECT_EQ(t.error().kind, ErrorKind::Navigation) << tc.url;
    EXPECT_EQ(t.error().message.rfind(tc.prefix, 0), 0u) << t.error().message;
    EXPECT_LT(Clock::now() - start, 3s) << tc.url;
  }
  // The fake accepted only the connection from the loop. This second one stays in the listener's
  // backlog, where the TCP connect succeeds but the handshake gets no answer, so it times out as
  // well. Here the whole message is compared, not just its start.
  EXPECT_EQ(WsTransport::connect(**rt, silent_url, 300ms).error().message,
            "cdp connect timeout: " + silent_url);
}

// Two threads send 40 messages each through one transport, and each message is 300,000 copies of
// the sender's letter. A write that mixed two messages would show as a wrong size or a foreign
// letter.
TEST(WsTransport, ConcurrentSendersWriteWholeMessages) {
  constexpr int kPerSender = 40;
  Mailbox<std::string> received;
  FakeBrowser server([&](Conn& c) {
    for (int i = 0; i < 2 * kPerSender; ++i) {
      auto m = c.read();
      if (!m) break;
      received.put(std::move(*m));
    }
  });
  Connected c = open_transport(server.url());
  ASSERT_TRUE(c.transport);
  auto sender = [&](char fill) {
    for (int i = 0; i < kPerSender; ++i) {
      Status s = c.transport->send(std::string(300000, fill), Clock::now() + 10s);
      EXPECT_TRUE(s.ok()) << s.error().message;
    }
  };
  std::thread a(sender, 'a');
  std::thread b(sender, 'b');
  a.join();
  b.join();
  int count_a = 0, count_b = 0;
  for (int i = 0; i < 2 * kPerSender; ++i) {
    auto m = received.take();
    ASSERT_TRUE(m) << "message " << i << " missing";
    ASSERT_EQ(m->size(), 300000u);
    // The order between the two senders is not fixed, so the first letter tells whose message this
    // is. The rest must match it, and the totals at the end must come to 40 for each sender.
    const char fill = m->front();
    EXPECT_EQ(m->find_first_not_of(fill), std::string::npos) << "interleaved message";
    (fill == 'a' ? count_a : count_b)++;
  }
  EXPECT_EQ(count_a, kPerSender);
  EXPECT_EQ(count_b, kPerSender);
}

// A shutdown that waited for its own calling thread would never return. The promise is fulfilled
// only after the shutdown and the releases, so such a hang appears as the 5 s wait running out.
TEST(CdpRuntime, ShutsDownFromItsOwnWorker) {
  FakeBrowser server([](Conn& c) { c.text("hello"); });
  Connected c = open_transport(server.url());
  ASSERT_TRUE(c.transport);
  auto done = std::make_shared<std::promise<bool>>();
  auto f = done->get_future();
  auto runtime = c.runtime;
  std::shared_ptr<WsTransport> transport = c.transport;
  // c gives up its references so that ~Connected finds null pointers and does not stop the runtime
  // a second time or keep it alive past the handler.
  c.runtime.reset();
  c.transport.reset();
  // The handler holds the last references: it stops and releases the whole
  // runtime from inside one of the runtime's own threads.
  transport->recv([done, runtime, transport](TransportItem) mutable {
    // Asked first, because the runtime is released a few lines down. The test needs a true answer:
    // otherwise the handler ran elsewhere and nothing about a worker was shown.
    const bool on_worker = runtime->on_worker_thread();
    runtime->shutdown();
    transport.reset();
    runtime.reset();
    // Comes last, so the test's thread wakes only once the releases have returned.
    done->set_value(on_worker);
  });
  transport.reset();
  runtime.reset();
  ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(f.get());
}

// ---------------------------------------------------------------------------
// Client

std::unique_ptr<CdpClient> connect_client(const FakeBrowser& server,
                                          std::uint64_t timeout_ms = 5000) {
  // timeout_ms is the limit for commands that bring none of their own. After a failed connect the
  // failure is recorded and null returned, which is why the tests assert on the pointer before
  // going on.
  auto client = CdpClient::connect(server.url(), timeout_ms);
  EXPECT_TRUE(client.ok()) << client.error().message;
  return client.ok() ? std::move(client).value() : nullptr;
}

TEST(CdpClient, CommandsCarryIdsAndSortedKeys) {
  Mailbox<std::string> wire;
  FakeBrowser server([&](Conn& c) {
    for (int i = 0; i < 3; ++i) {
      auto m = c.read();
      if (!m) return;
      wire.put(*m);
      auto id = Json::parse(*m)["id"].get<std::uint64_t>();
      Json r = Json::object();
      r["id"] = id;
      r["result"] = Json{{"n", id}};
      // Only the second reply carries a session id, to show that the client hands back the whole
      // reply message and not just its result.
      if (i == 1) r["sessionId"] = "S1";
      c.text(r.dump());
    }
  });
  auto client = connect_client(server);
  ASSERT_TRUE(client);

  auto r1 = client->call(std::nullopt, "Target.getTargets", Json::object());
  ASSERT_TRUE(r1.ok()) << r1.error().message;
  // Compared as text, not as JSON, so that key order, spacing and the absence of a sessionId key
  // are checked too.
  EXPECT_EQ(*wire.take(), R"({"id":1,"method":"Target.getTargets","params":{}})");
  EXPECT_EQ(*r1, Json::parse(R"({"id":1,"result":{"n":1}})"));

  // Keys go in out of order, "url" before "b" and "z" before "a". The expected text has them
  // sorted at both levels.
  Json params = Json::object();
  params["url"] = "about:blank";
  params["b"] = Json{{"z", 1}, {"a", 2}};
  auto r2 = client->call(std::string("S1"), "Page.navigate", params);
  ASSERT_TRUE(r2.ok()) << r2.error().message;
  EXPECT_EQ(
      *wire.take(),
      R"({"id":2,"method":"Page.navigate","params":{"b":{"a":2,"z":1},"url":"about:blank"},"sessionId":"S1"})");
  EXPECT_EQ((*r2)["sessionId"], "S1");

  // An empty session string must count as no session: the text below has no sessionId key.
  auto r3 = client->call_with_timeout(std::string(""), "Browser.getVersion", Json::object(), 2000);
  ASSERT_TRUE(r3.ok()) << r3.error().message;
  EXPECT_EQ(*wire.take(), R"({"id":3,"method":"Browser.getVersion","params":{}})");
}

TEST(CdpClient, CommandsEndByTheThreadsDeadlineAndNoneIsSentPastIt) {
  // The browser reads every command and answers none, like a page whose
  // script never yields.
  Mailbox<std::string> wire;
  FakeBrowser server([&](Conn& c) {
    while (auto m = c.read()) wire.put(*m);
  });
  auto client = connect_client(server, 5000);
  ASSERT_TRUE(client);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  {
    // Holds for commands made on this thread while the object lives. It lies 200 ms ahead while
    // the client's own limit is 5000 ms, so ending within 2 s shows that the nearer of the two
    // won.
    const CommandDeadline bounded(start + std::chrono::milliseconds(200));
    auto r = client->call(std::string("S1"), "Runtime.evaluate", Json::object());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "cdp command 'Runtime.evaluate' timed out");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(*wire.take(), R"({"id":1,"method":"Runtime.evaluate","params":{},"sessionId":"S1"})");

    // Past the deadline: failed at once, nothing written.
    auto late = client->call(std::string("S1"), "Page.reload", Json::object());
    // Neither this command nor the batch after it may reach the wire. That is checked further
    // down: a command sent by mistake would come out of the mailbox ahead of Browser.getVersion.
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error().message, "cdp command 'Page.reload' timed out");
    std::vector<CdpClient::Command> batch;
    batch.push_back({std::string("S1"), "DOM.enable", Json::object(), 2000});
    auto answers = client->call_all(std::move(batch));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok());
  }
  // The scope closed: commands go out again, with the next free id.
  (void)client->call_with_timeout(std::nullopt, "Browser.getVersion", Json::object(), 50);
  // Id 2 follows directly on Runtime.evaluate's id 1, so the two refused commands used up no ids.
  // The call's own result is ignored because this server answers nothing; only the sent text
  // matters.
  EXPECT_EQ(*wire.take(), R"({"id":2,"method":"Browser.getVersion","params":{}})");
}

TEST(CdpClient, BatchSendsEveryCommandBeforeWaitingAndAnswersInOrder) {
  // The browser here reads all four commands before it answers any, so a
  // batch that waited for each reply before the next send would stall.
  Mailbox<std::string> wire;
  FakeBrowser server([&](Conn& c) {
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 4; ++i) {
      auto m = c.read();
      if (!m) return;
      wire.put(*m);
      ids.push_back(Json::parse(*m)["id"].get<std::uint64_t>());
    }
    // Answers come back out of order; the third command fails, the fourth
    // is never answered.
    c.text(R"({"id":)" + std::to_string(ids[1]) + R"(,"result":{"n":2}})");
    // An error reply to one command must stay with that command: replies 1 and 2 are still
    // expected to succeed.
    c.text(R"({"id":)" + std::to_string(ids[2]) + R"(,"error":{"code":-32000,"message":"no"}})");
    c.text(R"({"id":)" + std::to_string(ids[0]) + R"(,"result":{"n":1}})");
    c.read();  // hold the connection open until the client goes
  });
  auto client = connect_client(server);
  ASSERT_TRUE(client);

  std::vector<CdpClient::Command> batch;
  batch.push_back({std::string("S1"), "Page.enable", Json::object(), 2000});
  batch.push_back({std::nullopt, "Target.getTargets", Json::object(), 2000});
  batch.push_back({std::string("S1"), "Runtime.evaluate", Json{{"expression", "1"}}, 2000});
  // Its own limit of 200 ms runs out while the others have 2000 ms, so time-outs belong to single
  // commands and not to the batch.
  batch.push_back({std::string("S1"), "DOM.enable", Json::object(), 200});
  auto answers = client->call_all(std::move(batch));

  EXPECT_EQ(*wire.take(), R"({"id":1,"method":"Page.enable","params":{},"sessionId":"S1"})");
  EXPECT_EQ(*wire.take(), R"({"id":2,"method":"Target.getTargets","params":{}})");
  EXPECT_EQ(*wire.take(),
            R"({"id":3,"method":"Runtime.evaluate","params":{"expression":"1"},"sessionId":"S1"})");
  EXPECT_EQ(*wire.take(), R"({"id":4,"method":"DOM.enable","params":{},"sessionId":"S1"})");
  // Results stand at the position of their command, whatever the order of arrival: the replies
  // came for ids 2, 3 and 1, yet answers[0] holds n = 1 and answers[1] holds n = 2.
  ASSERT_EQ(answers.size(), 4u);
  ASSERT_TRUE(answers[0].ok()) << answers[0].error().message;
  EXPECT_EQ((*answers[0])["result"]["n"], 1);
  ASSERT_TRUE(answers[1].ok()) << answers[1].error().message;
  EXPECT_EQ((*answers[1])["result"]["n"], 2);
  ASSERT_FALSE(answers[2].ok());
  EXPECT_EQ(answers[2].error().message, R"(cdp error: {"code":-32000,"message":"no"})");
  ASSERT_FALSE(answers[3].ok());
  EXPECT_EQ(answers[3].error().kind, ErrorKind::Timeout);
  EXPECT_EQ(answers[3].error().message, "cdp command 'DOM.enable' timed out");
}

TEST(CdpClient, ErrorRepliesBecomeErrors) {
  // The error value is written out again as JSON, so "message" before "code" comes back with the
  // keys sorted. A null error still counts as one, because the key is present, even though the
  // server adds an empty result to the same reply.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"message":"No target","code":-32000})",
       R"(cdp error: {"code":-32000,"message":"No target"})"},
      {"null", "cdp error: null"},
      {R"("plain")", R"(cdp error: "plain")"},
  };
  FakeBrowser server([&](Conn& c) {
    for (const auto& [error, _] : cases) {
      Json m = c.read_json();
      if (m.is_null()) return;
      c.text(R"({"id":)" + std::to_string(m["id"].get<std::uint64_t>()) + R"(,"error":)" + error +
             R"(,"result":{}})");
    }
  });
  auto client = connect_client(server);
  ASSERT_TRUE(client);
  for (const auto& [error, message] : cases) {
    auto r = client->call(std::nullopt, "Target.attachToTarget", Json::object());
    ASSERT_FALSE(r.ok()) << error;
    EXPECT_EQ(r.error().kind, ErrorKind::Navigation);
    EXPECT_EQ(r.error().message, message);
  }
}

TEST(CdpClient, LateAndUnknownRepliesAreDropped) {
  // Everything from the late reply to the odd ids is sent ahead of the reply to id 2. Once the
  // second call returns, the client has therefore dealt with all of it, and the event list can be
  // read without waiting.
  FakeBrowser server([](Conn& c) {
    Json slow = c.read_json();    // id 1: left unanswered until the client gave up
    Json second = c.read_json();  // id 2, sent after the time-out
    if (slow.is_null() || second.is_null()) return;
    c.reply(1, Json{{"late", true}});
    c.text(R"({"id":99,"method":"Ghost.event","params":{}})");
    c.text(R"({"id":"7","method":"Text.id"})");
    c.text(R"({"id":-1,"method":"Negative.id"})");
    c.text(R"({"id":2.5,"method":"Fraction.id"})");
    c.reply(2, Json{{"ok", true}});
  });
  auto client = connect_client(server);
  ASSERT_TRUE(client);
  const auto start = Clock::now();
  auto slow = client->call_with_timeout(std::nullopt, "Slow.method", Json::object(), 200);
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error().kind, ErrorKind::Timeout);
  EXPECT_EQ(slow.error().message, "cdp command 'Slow.method' timed out");
  EXPECT_GE(Clock::now() - start, 200ms);
  EXPECT_LT(Clock::now() - start, 2s);

  auto next = client->call(std::nullopt, "Next.method", Json::object());
  ASSERT_TRUE(next.ok()) << next.error().message;
  EXPECT_EQ((*next)["result"], Json::parse(R"({"ok":true})"));
  std::vector<std::string> methods;
  // A non-negative whole number as id makes a message a reply, so 99 is dropped although it names
  // a method. The ids "7", -1 and 2.5 cannot belong to a command, and those messages count as
  // events.
  for (const auto& ev : client->take_events()) methods.push_back(ev.method);
  EXPECT_EQ(methods, (std::vector<std::string>{"Text.id", "Negative.id", "Fraction.id"}));
}

TEST(CdpClient, QueuesEventsInArrivalOrder) {
  // Eight messages go out and five become events. Text that is not JSON, an array and a method
  // that is not a string are skipped without ending the connection.
  FakeBrowser server([](Conn& c) {
    c.text(R"({"method":"No.params"})");
    c.text(R"({"method":"Null.params","params":null})");
    c.text("not json at all");
    c.text(R"([1,2,3])");
    c.text(R"({"method":42})");
    c.text(R"({"method":"Session.event","params":{"a":1},"sessionId":"S9"})");
    c.text(R"({"method":"Odd.session","params":[1],"sessionId":7})");
    c.text(R"({"method":"Surrogate","params":{"t":"a\ud83db"}})");
    Json m = c.read_json();
    if (!m.is_null()) c.reply(m["id"].get<std::uint64_t>(), Json::object());
  });
  auto client = connect_client(server);
  ASSERT_TRUE(client);
  // The reply travels behind the events on the same connection, so its return proves that they are
  // queued. Other tests use Sync.point in the same way.
  ASSERT_TRUE(client->call(std::nullopt, "Sync.point", Json::object()).ok());

  // Fields left alone must equal those of a fresh CdpEvent: the first event came without params,
  // and the session id 7 is not a string, so "Odd.session" has none.
  std::vector<CdpEvent> expected(5);
  expected[0].method = "No.params";
  expected[1].method = "Null.params";
  expected[1].params = nullptr;
  expected[2].method = "Session.event";
  expected[2].params = Json{{"a", 1}};
  expected[2].session_id = "S9";
  expected[3].method = "Odd.session";
  expected[3].params = Json::array({1});
  expected[4].method = "Surrogate";
  expected[4].params = Json{{"t",
                             "a\xEF\xBF\xBD"
                             "b"}};
  EXPECT_EQ(client->take_events(), expected);
  EXPECT_TRUE(client->take_events().empty());
}

TEST(CdpClient, EventHookSeesEachEventOnceItIsQueued) {
  Mailbox<int> start;
  Mailbox<int> go;
  FakeBrowser server([&](Conn& c) {
    // Held back until the hook is set; an event sent earlier would be queued without the hook
    // seeing it.
    if (!start.take()) return;
    c.text(R"({"method":"First","params":{"n":1},"sessionId":"S1"})");
    // Has an id, so it is a reply to no one and must not reach the hook: the second item seen is
    // "Second".
    c.text(R"({"id":77,"method":"Not.an.event"})");
    c.text(R"({"method":"Second"})");
    if (!go.take()) return;
    c.text(R"({"method":"Unhooked"})");
    Json m = c.read_json();
    if (!m.is_null()) c.reply(m["id"].get<std::uint64_t>(), Json::object());
  });
  auto client = connect_client(server);
  ASSERT_TRUE(client);
  Mailbox<CdpEvent> seen;
  client->set_event_hook([&](const CdpEvent& ev) { seen.put(ev); });
  start.put(1);
  auto first = seen.take();
  auto second = seen.take();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->method, "First");
  EXPECT_EQ(first->params, (Json{{"n", 1}}));
  EXPECT_EQ(first->session_id, std::optional<std::string>("S1"));
  EXPECT_EQ(second->method, "Second");
  // The hook ran once the events were queued: both are there to take.
  std::vector<std::string> methods;
  for (const auto& ev : client->take_events()) methods.push_back(ev.method);
  EXPECT_EQ(methods, (std::vector<std::string>{"First", "Second"}));

  // Removed before the server may send "Unhooked", and before seen, which the hook refers to, is
  // destroyed ahead of the client.
  client->set_event_hook(nullptr);
  go.put(1);
  ASSERT_TRUE(client->call(std::nullopt, "Sync.point", Json::object()).ok());
  EXPECT_FALSE(seen.take(100ms)) << "a removed hook was called";
  methods.clear();
  for (const auto& ev : client->take_events()) methods.push_back(ev.method);
  EXPECT_EQ(methods, std::vector<std::string>{"Unhooked"});
}

TEST(CdpClient, ArrivalHandlerAnswersEventsOnTheDispatcherWithoutQueuingThem) {
  // The browser holds a paused request until it reads the answer; it sends
  // nothing more meanwhile, so an answer that waited for the dispatcher (or
  // for anything after it) would never come.
  Mailbox<std::string> wire;
  // Sent only once the handler is in place: an event that came before it
  // would be queued, unanswered, and the exchange would stall.
  Mailbox<int> armed;
  FakeBrowser server([&](Conn& c) {
    if (!armed.take()) return;
    c.text(R"({"method":"Held","params":{"requestId":"R1"},"sessionId":"S1"})");
    auto answer = c.read();
    if (!answer) return;
    wire.put(*answer);
    // The posted command's reply has no waiting call: it is dropped.
    c.reply(Json::parse(*answer)["id"].get<std::uint64_t>(), Json::object());
    c.text(R"({"method":"Passed","params":{"requestId":"R2"}})");
    Json m = c.read_json();
    if (!m.is_null()) c.reply(m["id"].get<std::uint64_t>(), Json{{"synced", true}});
  });
  auto client = connect_client(server);
  ASSERT_TRUE(client);
  Mailbox<std::string> hooked;
  client->set_event_hook([&](const CdpEvent& ev) { hooked.put(ev.method); });
  // Returning true takes the event: it is neither queued nor shown to the event hook. With false
  // it goes on to both, as "Passed" does. The answer uses post, which waits for no reply; a
  // waiting call here would block the thread that has to deliver that reply.
  client->set_arrival_handler([&](const CdpEvent& ev) {
    if (ev.method != "Held") return false;
    EXPECT_TRUE(client
                    ->post(ev.session_id, "Fetch.continueRequest",
                           Json{{"requestId", ev.params["requestId"]}})
                    .ok());
    return true;
  });
  armed.put(1);

  EXPECT_EQ(
      wire.take(),
      std::optional<std::string>(
          R"({"id":1,"method":"Fetch.continueRequest","params":{"requestId":"R1"},"sessionId":"S1"})"));
  EXPECT_EQ(hooked.take(), std::optional<std::string>("Passed"));
  auto synced = client->call(std::nullopt, "Sync.point", Json::object());
  ASSERT_TRUE(synced.ok()) << synced.error().message;
  // The posted command took id 1 from the same counter, so this call gets 2, and the dropped reply
  // to id 1 has not been mistaken for its answer.
  EXPECT_EQ((*synced)["id"], 2);
  EXPECT_EQ((*synced)["result"], (Json{{"synced", true}}));
  // The event hook refers to hooked, which is declared after client and so destroyed first; both
  // callbacks are cleared while what they use still exists.
  client->set_arrival_handler(nullptr);
  client->set_event_hook(nullptr);
  std::vector<std::string> methods;
  for (const auto& ev : client->take_events()) methods.push_back(ev.method);
  EXPECT_EQ(methods, std::vector<std::string>{"Passed"});
  EXPECT_FALSE(hooked.take(50ms)) << "a taken event reached the event hook";
}

TEST(CdpClient, GiveUpFlagEndsTheWaitAndTheLateReplyIsDropped) {
  Mailbox<int> release;
  FakeBrowser server([&](Conn& c) {
    Json held = c.read_json();  // answered only after the caller gave up
    if (held.is_null() || !release.take()) return;
    c.reply(held["id"].get<std::uint64_t>(), Json{{"late", true}});
    Json next = c.read_json();
    if (next.is_null()) return;
    c.reply(next["id"].get<std::uint64_t>(), Json{{"own", true}});
    Json answered = c.read_json();
    if (!answered.is_null()) c.reply(answered["id"].get<std::uint64_t>(), Json{{"value", 3}});
  });
  auto client = connect_client(server);
  ASSERT_TRUE(client);
  std::atomic<bool> give_up{false};
  auto held = std::async(std::launch::async, [&] {
    // The result has two layers: the outer one tells whether the call failed, the inner one is
    // empty when the caller gave up. Giving up is thus not an error.
    return client->call_unless(std::nullopt, "Held.command", Json::object(), 5000, give_up);
  });
  // Still waiting: nothing raised the flag yet.
  EXPECT_EQ(held.wait_for(150ms), std::future_status::timeout);
  const auto start = Clock::now();
  // The flag goes up before the wake, so that a call woken by it finds the flag set. In the
  // reverse order it could look, see nothing and go back to waiting.
  give_up.store(true);
  client->wake_waiting_calls();
  ASSERT_EQ(held.wait_for(2s), std::future_status::ready)
      << "the call kept waiting after the flag was raised";
  EXPECT_LT(Clock::now() - start, 1s);
  auto answer = held.get();
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_FALSE(*answer) << "a given-up call has no reply";

  // The held command's late reply goes nowhere; the next call gets its own.
  release.put(1);
  // The server sends the late reply ahead of this one. If it were handed to the wrong call, the
  // result would read "late" instead of "own".
  auto next = client->call(std::nullopt, "Next.command", Json::object());
  ASSERT_TRUE(next.ok()) << next.error().message;
  EXPECT_EQ((*next)["result"], (Json{{"own", true}}));

  // A reply that comes while the flag is down is the answer.
  give_up.store(false);
  auto answered =
      client->call_unless(std::nullopt, "Answered.command", Json::object(), 5000, give_up);
  ASSERT_TRUE(answered.ok()) << answered.error().message;
  ASSERT_TRUE(*answered);
  EXPECT_EQ((**answered)["result"], (Json{{"value", 3}}));
}

// A batch whose later commands the browser holds back: the flag ends the
// waits, the replies already in are kept, and the held ones answer none.
TEST(CdpClient, GiveUpFlagEndsTheWaitOfABatch) {
  Mailbox<int> release;
  FakeBrowser server([&](Conn& c) {
    Json first = c.read_json();
    Json held = c.read_json();
    if (first.is_null() || held.is_null()) return;
    // Answered straight away. The test's 150 ms wait before raising the flag also gives this reply
    // time to arrive, since answers[0] must hold it.
    c.reply(first["id"].get<std::uint64_t>(), Json{{"first", true}});
    if (!release.take()) return;
    c.reply(held["id"].get<std::uint64_t>(), Json{{"late", true}});
  });
  auto client = connect_client(server);
  ASSERT_TRUE(client);
  std::atomic<bool> give_up{false};
  auto batch = std::async(std::launch::async, [&] {
    std::vector<CdpClient::Command> commands{{std::nullopt, "First.command", Json::object(), 5000},
                                             {std::nullopt, "Held.command", Json::object(), 5000}};
    return client->call_all_unless(std::move(commands), give_up);
  });
  EXPECT_EQ(batch.wait_for(150ms), std::future_status::timeout);
  give_up.store(true);
  client->wake_waiting_calls();
  ASSERT_EQ(batch.wait_for(2s), std::future_status::ready)
      << "the batch kept waiting after the flag was raised";
  auto answers = batch.get();
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_TRUE(answers[0].ok() && *answers[0]);
  EXPECT_EQ((**answers[0])["result"], (Json{{"first", true}}));
  ASSERT_TRUE(answers[1].ok()) << answers[1].error().message;
  EXPECT_FALSE(*answers[1]) << "a given-up command has no reply";
  // Lets the script finish. Left waiting in release.take(), it would hold up the join in
  // ~FakeBrowser until the mailbox's 10 s ran out.
  release.put(1);
}

TEST(CdpClient, RequeueKeepsTheNewestEvents) {
  FakeBrowser server([](Conn& c) {
    Json m = c.read_json();
    if (m.is_null()) return;
    c.text(R"({"method":"Arrived.later"})");
    c.reply(m["id"].get<std::uint64_t>(), Json::object());
  });
  auto client = connect_client(server);
  ASSERT_TRUE(client);
  client->requeue_events({});
  EXPECT_TRUE(client->take_events().empty());

  // More than the count bound allows, and numbered so that the first name left shows how many were
  // dropped.
  std::vector<CdpEvent> many(70000);
  for (std::size_t i = 0; i < many.size(); ++i) many[i].method = std::to_string(i);
  // The newest that fit both bounds: as many as the count allows, fewer
  // when their memory reaches the byte bound first.
  std::size_t fit = 0;
  // Counts back from the newest event and stops at the one whose size would pass the byte bound,
  // or at the count bound. If the count decides, with 65,536 events, the oldest one kept is 70000
  // - 65536 = "4464".
  for (std::size_t bytes = 0; fit < CdpClient::kMaxQueuedEvents; ++fit) {
    bytes += event::approximate_size(many[many.size() - 1 - fit]);
    if (bytes > CdpClient::kMaxQueuedBytes) break;
  }
  // Guards the test itself: with a tiny fit the checks below would say little.
  ASSERT_GT(fit, 1000u);
  client->requeue_events(std::move(many));
  auto kept = client->take_events();
  ASSERT_EQ(kept.size(), fit);
  EXPECT_EQ(kept.front().method, std::to_string(70000 - fit));
  EXPECT_EQ(kept.back().method, "69999");

  // Given back behind what arrived after they were taken.
  ASSERT_TRUE(client->call(std::nullopt, "Sync.point", Json::object()).ok());
  std::vector<CdpEvent> mine(1);
  mine[0].method = "Given.back";
  client->requeue_events(std::move(mine));
  auto order = client->take_events();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0].method, "Arrived.later");
  EXPECT_EQ(order[1].method, "Given.back");
}

TEST(CdpClient, EventQueueIsBoundedWhileNobodyDrains) {
  // Five more than fit: of E0 to E65540 the oldest five are dropped, which leaves E5 at the front.
  constexpr std::size_t kSent = CdpClient::kMaxQueuedEvents + 5;
  FakeBrowser server([&](Conn& c) {
    for (std::size_t i = 0; i < kSent; ++i) c.text(R"({"method":"E)" + std::to_string(i) + R"("})");
    Json m = c.read_json();
    if (!m.is_null()) c.reply(m["id"].get<std::uint64_t>(), Json::object());
  });
  // The reply comes behind 65,541 messages, one write each: about 3 s in the
  // default build, 20-30 s under the sanitizers on a loaded machine.
  auto client = connect_client(server, 120000);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->call(std::nullopt, "Sync.point", Json::object()).ok());
  auto events = client->take_events();
  ASSERT_EQ(events.size(), CdpClient::kMaxQueuedEvents);
  EXPECT_EQ(events.front().method, "E5");
  EXPECT_EQ(events.back().method, "E" + std::to_string(kSent - 1));
}

TEST(CdpClient, EventQueueIsBoundedInBytesKeepingTheNewest) {
  // Twelve events of 1 MiB each: about four fit; the newest always stays.
  constexpr int kSent = 12;
  const std::string big(1u << 20, 'x');
  FakeBrowser server([&](Conn& c) {
    for (int i = 0; i < kSent; ++i)
      c.text(R"({"method":"E)" + std::to_string(i) + R"(","params":{"text":")" + big + R"("}})");
    Json m = c.read_json();
    if (!m.is_null()) c.reply(m["id"].get<std::uint64_t>(), Json::object());
  });
  auto client = connect_client(server, 30000);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->call(std::nullopt, "Sync.point", Json::object()).ok());
  auto events = client->take_events();
  ASSERT_FALSE(events.empty());
  // Counts only the text of the events, not their other memory, so this is a looser limit than the
  // queue's own.
  EXPECT_LE(events.size() * big.size(), CdpClient::kMaxQueuedBytes);
  EXPECT_GE(events.size(), 3u);
  EXPECT_EQ(events.back().method, "E" + std::to_string(kSent - 1));
  // The survivors must be an unbroken run up to the newest. If four are left, they are E8 to E11,
  // and events[1] must be E(12 - 4 + 1) = E9.
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(events[i].method, "E" + std::to_string(kSent - events.size() + i)) << i;
  }

  // Given back, the same bound holds, and one event larger than it stays whole.
  std::vector<CdpEvent> back(2);
  // The older event's text alone fills the whole byte bound, so it cannot stay beside another. The
  // newer one exceeds the bound by itself and is still kept, as the newest event is not dropped
  // for its size.
  back[0].method = "Older";
  back[0].params = Json{{"text", std::string(CdpClient::kMaxQueuedBytes, 'y')}};
  back[1].method = "Huge";
  back[1].params = Json{{"text", std::string(CdpClient::kMaxQueuedBytes + 10, 'z')}};
  client->requeue_events(std::move(back));
  auto kept = client->take_events();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].method, "Huge");
}

TEST(CdpClient, BinaryRepliesAndPingsDoNotDisturbCalls) {
  Mailbox<int> pongs;
  FakeBrowser server([&](Conn& c) {
    Json m = c.read_json();
    if (m.is_null()) return;
    c.ping();
    // The reply comes in a binary frame, right behind a ping; the waiting call must accept it just
    // like a text reply.
    c.binary(R"({"id":)" + std::to_string(m["id"].get<std::uint64_t>()) +
             R"(,"result":{"bin":true}})");
    Json m2 = c.read_json();  // the client's pong is consumed in this read
    pongs.put(c.pongs());
    if (!m2.is_null()) c.reply(m2["id"].get<std::uint64_t>(), Json::object());
  });
  auto client = connect_client(server);
  ASSERT_TRUE(client);
  auto r = client->call(std::nullopt, "Binary.reply", Json::object());
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ((*r)["result"], Json::parse(R"({"bin":true})"));
  ASSERT_TRUE(client->call(std::nullopt, "After.ping", Json::object()).ok());
  EXPECT_EQ(pongs.take(), 1);
}

TEST(CdpClient, LostConnectionFailsWaitingAndLaterCallsAtOnce) {
  struct Case {
    const char* name;
    std::function<void(Conn&)> lose;
  };
  const std::vector<Case> cases = {
      {"close frame", [](Conn& c) { c.close(); }},
      {"server died", [](Conn& c) { c.drop(); }},
      {"non-UTF-8 binary", [](Conn& c) { c.binary(std::string("\xC0\x80", 2)); }},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    FakeBrowser server([&](Conn& c) {
      c.text(R"({"method":"Before.loss"})");
      // Once the command has been read, the client's call is known to be sent, so the loss hits a
      // call in progress and not one still to be made.
      if (c.read_json().is_null()) return;  // the call is now waiting
      tc.lose(c);
    });
    // With a limit of 30 s, an answer within 3 s cannot be the call's own time-out.
    auto client = connect_client(server, 30000);
    ASSERT_TRUE(client);
    EXPECT_FALSE(client->connection_lost());
    Mailbox<bool> hook_saw_lost;
    std::atomic<int> hook_calls{0};
    client->set_loss_hook([&] {
      hook_calls.fetch_add(1);
      // Records what the client says at the moment the hook runs: the connection must already
      // count as lost by then.
      hook_saw_lost.put(client->connection_lost());
    });
    const auto start = Clock::now();
    auto pending = client->call(std::nullopt, "Pending.call", Json::object());
    ASSERT_FALSE(pending.ok());
    EXPECT_EQ(pending.error(), CdpClient::connection_lost_error());
    EXPECT_EQ(pending.error().kind, ErrorKind::Navigation);
    EXPECT_EQ(pending.error().message, "browser connection lost (cdp reader closed)");
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(hook_saw_lost.take(5s), std::optional<bool>(true)) << "the loss hook never ran";
    EXPECT_TRUE(client->connection_lost());

    const auto later_start = Clock::now();
    auto later = client->call(std::nullopt, "Later.call", Json::object());
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error().message, "browser connection lost (cdp reader closed)");
    EXPECT_LT(Clock::now() - later_start, 1s);
    const Status posted = client->post(std::nullopt, "Later.post", Json::object());
    ASSERT_FALSE(posted.ok());
    EXPECT_EQ(posted.error(), CdpClient::connection_lost_error());
    client->set_loss_hook(nullptr);
    // The later call and post also failed for the lost connection, yet the loss is reported once.
    // The hook is removed first, so the count cannot change any more while it is read.
    EXPECT_EQ(hook_calls.load(), 1);

    // What arrived before the loss stays available; losing the connection does not empty the
    // queue.
    auto events = client->take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].method, "Before.loss");
  }
}

TEST(CdpClient, ConcurrentCallersGetTheirOwnReplies) {
  constexpr int kPerThread = 25;
  FakeBrowser server([&](Conn& c) {
    // Answers in pairs, the second message first.
    for (int i = 0; i < kPerThread; ++i) {
      // Each thread has one call open at a time, so a pair always holds one command from either
      // thread. Answering the second first means that a client matching replies by order instead
      // of by id would swap them.
      Json a = c.read_json();
      Json b = c.read_json();
      if (a.is_null() || b.is_null()) return;
      for (Json* m : {&b, &a})
        c.reply((*m)["id"].get<std::uint64_t>(), Json{{"echo", (*m)["params"]["tag"]}});
    }
  });
  auto client = connect_client(server);
  ASSERT_TRUE(client);
  std::mutex ids_mu;
  std::set<std::uint64_t> ids;
  auto caller = [&](const std::string& who) {
    for (int i = 0; i < kPerThread; ++i) {
      const std::string tag = who + std::to_string(i);
      auto r = client->call(std::nullopt, "Echo", Json{{"tag", tag}});
      ASSERT_TRUE(r.ok()) << r.error().message;
      EXPECT_EQ((*r)["result"]["echo"], tag);
      std::lock_guard<std::mutex> lk(ids_mu);
      ids.insert((*r)["id"].get<std::uint64_t>());
    }
  };
  std::thread a(caller, "a");
  std::thread b(caller, "b");
  a.join();
  b.join();
  // Fifty different ids with 1 as the smallest and 50 as the largest leave no gap: no id was given
  // twice and none was skipped.
  ASSERT_EQ(ids.size(), 2u * kPerThread);
  EXPECT_EQ(*ids.begin(), 1u);
  EXPECT_EQ(*ids.rbegin(), 2u * kPerThread);
}

TEST(CdpClient, SendThatCannotCompleteIsBoundedByTheTimeout) {
  // The server never reads: a big enough command cannot leave the socket.
  FakeBrowser server([](Conn&) {});
  // The client's own time-out is far beyond the call's: a send that waited
  // for it instead of the call's 300 ms cannot pass for a slow machine.
  auto client = connect_client(server, 300000);
  ASSERT_TRUE(client);
  // Larger than what the loopback socket buffers can hold.
  Json params = Json{{"blob", std::string(48u << 20, 'x')}};
  // Writing the text is not part of the bounded wait; measure it to leave it out.
  const auto write_start = Clock::now();
  (void)json::write(params);
  // Measured on the same value the call will write, so the bound at the end adapts to slow builds
  // instead of relying on a fixed guess.
  const auto write_cost = Clock::now() - write_start;
  const auto start = Clock::now();
  // The 300 ms cover the sending too, not just the wait for a reply, and a send that runs out of
  // time gives the same error as a missing reply.
  auto r = client->call_with_timeout(std::nullopt, "Huge.command", std::move(params), 300);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Timeout);
  EXPECT_EQ(r.error().message, "cdp command 'Huge.command' timed out");
  // Copying and framing the 48 MiB come on top of the write; on a loaded
  // machine, or under the sanitizers, they take seconds.
  EXPECT_LT(Clock::now() - start, write_cost + 30s);
}

TEST(CdpClient, ConnectFailureWrapsTheTransportError) {
  const std::string url = refused_url();
  auto client = CdpClient::connect(url, 5000);
  ASSERT_FALSE(client.ok());
  EXPECT_EQ(client.error().kind, ErrorKind::Navigation);
  // The client puts its own "cdp connect: " before the transport's error in full, kind included,
  // and that error's message names the URL again.
  const std::string prefix = "cdp connect: quillet[navigation]: cdp connect " + url + ": ";
  EXPECT_EQ(client.error().message.rfind(prefix, 0), 0u) << client.error().message;
}

TEST(CdpClient, DropsWhileConnectedFromAnotherThread) {
  Mailbox<bool> ended;
  FakeBrowser server([&](Conn& c) {
    c.text(R"({"method":"Some.event"})");
    // The read ends with none when the client goes, so true reports a closed connection and false
    // a message nobody should have sent.
    ended.put(!c.read().has_value());  // the connection goes away with the client
  });
  auto client = connect_client(server);
  ASSERT_TRUE(client);
  // The client is destroyed on a thread that did not create it, with an event nobody took. The
  // join makes sure that the destructor has returned before the server is asked.
  std::thread([c = std::move(client)]() mutable { c.reset(); }).join();
  auto gone = ended.take();
  ASSERT_TRUE(gone);
  EXPECT_TRUE(*gone);
}

}  // namespace
}  // namespace quillet
