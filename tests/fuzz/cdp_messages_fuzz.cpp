// DevTools messages as a browser could send them: any text arrives at a real
// `CdpClient` over a WebSocket from a fake browser in this process, once as an
// unsolicited message and once as the reply to a waiting command; the events
// it queued and the reply go through the shared reply readers.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "cdp/client.h"
#include "cdp/event.h"
#include "fuzz_check.h"
#include "json/json.h"
#include "json/utf8.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;
using quillet::CdpClient;
using quillet::Json;

// What the fake browser sends for the next command, set before each call.
struct Script {
  std::mutex mu;
  std::string unsolicited;  // sent as it is, before the reply ("" sends nothing)
  std::string input;        // the reply: this JSON object with the command's id
};

// The fake browser: answers each command with the script of the moment.
class FakeBrowser {
 public:
  FakeBrowser() : acceptor_(ioc_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
    thread_.detach();  // lives as long as the process
  }
  std::string url() const {
    return "ws://127.0.0.1:" + std::to_string(port_) + "/devtools/browser/fuzz";
  }
  Script script;

 private:
  void serve() {
    tcp::socket sock(ioc_);
    acceptor_.accept(sock);
    // Two small frames per command: without this the second waits for the
    // client's delayed acknowledgement.
    sock.set_option(tcp::no_delay(true));
    websocket::stream<tcp::socket> ws(std::move(sock));
    ws.accept();
    ws.read_message_max(64u * 1024u * 1024u);
    for (;;) {
      beast::flat_buffer buf;
      beast::error_code ec;
      ws.read(buf, ec);
      if (ec) return;
      auto command = Json::parse(beast::buffers_to_string(buf.data()));
      const std::uint64_t id = command.at("id").get<std::uint64_t>();
      std::string unsolicited;
      std::string reply;
      {
        std::lock_guard<std::mutex> lk(script.mu);
        unsolicited = script.unsolicited;
        reply = script.input;
      }
      ws.text(true);
      if (!unsolicited.empty()) ws.write(net::buffer(unsolicited));
      auto parsed = quillet::json::parse(reply, lenient());
      Json answer = parsed.ok() && parsed->is_object() ? std::move(*parsed)
                                                       : Json{{"result", Json::object()}};
      answer["id"] = id;
      ws.write(net::buffer(quillet::json::write(answer)));
    }
  }
  static quillet::json::ParseOptions lenient() {
    quillet::json::ParseOptions o;
    o.lenient_surrogates = true;
    return o;
  }

  net::io_context ioc_;
  tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

struct Fixture {
  FakeBrowser browser;
  std::unique_ptr<CdpClient> client;
  Fixture() {
    auto c = CdpClient::connect(browser.url(), 5000);
    FUZZ_CHECK(c.ok());
    client = std::move(c).value();
  }
};

void read_reply(const Json& reply) {
  if (auto value = quillet::event::evaluate_result(reply)) {
    (void)quillet::json::write(*value);
  }
  if (const Json* result = quillet::event::result_of(reply)) {
    FUZZ_CHECK(result->is_object());
    (void)quillet::event::text_member(*result, "targetId");
    (void)quillet::event::text_member(*result, "sessionId");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture* fixture = new Fixture();  // one connection for the whole run
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The readers straight on the parsed text.
  quillet::json::ParseOptions options;
  options.lenient_surrogates = true;
  auto parsed = quillet::json::parse(text, options);
  if (parsed.ok()) read_reply(*parsed);

  // Through the client. A text frame must be UTF-8 (the transport refuses
  // others and ends the connection, which is not what is fuzzed here).
  if (!quillet::is_valid_utf8(text)) return 0;
  {
    std::lock_guard<std::mutex> lk(fixture->browser.script.mu);
    fixture->browser.script.unsolicited = std::string(text);
    fixture->browser.script.input = std::string(text);
  }
  auto reply = fixture->client->call_with_timeout(std::string("S1"), "Runtime.evaluate",
                                                  Json::object(), 5000);
  if (reply.ok()) {
    FUZZ_CHECK(reply->is_object());
    read_reply(*reply);
  } else {
    // The browser answered; only its own error may come back.
    FUZZ_CHECK(reply.error().message.starts_with("cdp error: "));
  }
  for (const quillet::CdpEvent& ev : fixture->client->take_events()) {
    read_reply(ev.params);
    (void)quillet::event::text_member(ev.params, "frameId");
  }
  return 0;
}
