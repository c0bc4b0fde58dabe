// Endpoint discovery and the HTTP client against a fake HTTP server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "cdp/discovery.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A one-connection HTTP server: records the request head, sends `response`
// and then closes, or holds the connection open until it is destroyed.
class FakeHttp {
 public:
  // The socket is already listening when the constructor returns, so a test may connect at once:
  // the kernel queues the connection until the thread reaches accept.
  FakeHttp(std::string response, bool hold_open = false) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 1);
    // The address was bound with port 0, so the kernel chose a free port. It has to be read back
    // here before port() or base() can name it.
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because the thread uses listen_fd_. It owns its own copy of the response, so
    // the caller's string need not outlive the constructor.
    thread_ = std::thread([this, response = std::move(response), hold_open] {
      conn_fd_ = ::accept(listen_fd_, nullptr, nullptr);
      if (conn_fd_ < 0) return;
      std::string request;
      char buf[1024];
      // A request head may arrive in several pieces, so reading goes on until the blank line that
      // ends it. If the client closes first, the part received so far is still recorded.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(conn_fd_, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      // Recorded before the response goes out, so a client that has its answer finds the request
      // already there.
      request_.set_value(request);
      ::send(conn_fd_, response.data(), response.size(), MSG_NOSIGNAL);
      // For a response without Content-Length this close is the only sign that the body has ended.
      if (!hold_open) {
        ::close(conn_fd_);
        conn_fd_ = -1;
        return;
      }
      // Holds the connection until the client closes it or the destructor shuts it down. Either
      // makes recv return 0 or an error.
      while (::recv(conn_fd_, buf, sizeof buf, 0) > 0) {}
    });
  }
  // The shutdowns come before the join because they wake a thread blocked in accept or recv; a
  // plain join would wait forever if no client ever connected. The descriptors are closed only
  // once the thread has stopped using them.
  ~FakeHttp() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    if (conn_fd_ >= 0) ::shutdown(conn_fd_, SHUT_RDWR);
    thread_.join();
    if (conn_fd_ >= 0) ::close(conn_fd_);
    ::close(listen_fd_);
  }
  std::uint16_t port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Call it once per server: a promise gives out its future a single time, and a second call
  // throws. The five-second limit turns a request that never came into a failed comparison instead
  // of a hang.
  std::string request() {
    auto f = request_.get_future();
    return f.wait_for(5s) == std::future_status::ready ? f.get() : "<no request>";
  }

 private:
  int listen_fd_ = -1;
  // Atomic because the server thread writes it while the destructor may read it; -1 means there is
  // no connection to shut down or close.
  std::atomic<int> conn_fd_{-1};
  std::uint16_t port_ = 0;
  std::promise<std::string> request_;
  std::thread thread_;
};

// The length is counted in bytes from the body itself, so "{}" announces 2. The status is pasted
// in as given and must hold both code and reason.
std::string json_response(const std::string& body, const std::string& status = "200 OK") {
  return "HTTP/1.1 " + status +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

TEST(HttpGet, SendsTheFixedRequest) {
  struct Case {
    std::string path;  // appended to the base URL
    // The target expected in the request line: an empty path becomes "/", and a query string is
    // kept.
    std::string requested;
  };
  for (const Case& tc :
       std::vector<Case>{{"/json/version", "/json/version"}, {"", "/"}, {"/a?b=c", "/a?b=c"}}) {
    FakeHttp server(json_response("{}"));
    auto body = discovery::http_get(server.base() + tc.path);
    ASSERT_TRUE(body.ok()) << body.error().message;
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // The whole head is compared, so an added header, another order or a Host without its port
    // fails the test.
    EXPECT_EQ(server.request(), "GET " + tc.requested + " HTTP/1.1\r\nHost: " + host +
                                    "\r\nConnection: close\r\n\r\n");
  }
}

TEST(HttpGet, StopsAtContentLengthOrClose) {
  const std::string body120(120, 'b');
  struct Case {
    const char* name;
    std::string response;
    bool hold_open;
    std::string body;
  };
  // Content-Length says when reading may stop, not where to cut: a length of 2 before "abcd" still
  // yields four bytes. The header name matches in any case, and blanks and a plus sign around the
  // number are accepted. In the last case 0xFF and the 0xC3 that lacks its continuation byte each
  // become U+FFFD, the bytes EF BF BD.
  const std::vector<Case> cases = {
      {"length, held open", "HTTP/1.1 200 OK\r\nContent-Length: 120\r\n\r\n" + body120, true,
       body120},
      {"capitals and spaces", "HTTP/1.1 200 OK\r\nCONTENT-LENGTH:   +120  \r\n\r\n" + body120, true,
       body120},
      {"no length, closed", "HTTP/1.1 200 OK\r\n\r\nuntil close", false, "until close"},
      {"not cut to the length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabcd", true, "abcd"},
      {"error status kept", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", true,
       "nope"},
      {"no header end", "garbage", false, "garbage"},
      {"invalid UTF-8 replaced", "HTTP/1.1 200 OK\r\n\r\na\xFF\xC3z", false,
       "a\xEF\xBF\xBD\xEF\xBF\xBDz"},
  };
  for (const auto& tc : cases) {
    FakeHttp server(tc.response, tc.hold_open);
    const auto start = Clock::now();
    auto body = discovery::http_get(server.base() + "/json/version");
    ASSERT_TRUE(body.ok()) << tc.name << ": " << body.error().message;
    EXPECT_EQ(*body, tc.body) << tc.name;
    // This server does not close first, so a client that ignored the length would sit waiting for
    // the end of the stream.
    if (tc.hold_open) {
      EXPECT_LT(Clock::now() - start, 2s) << tc.name << ": waited for the server to close";
    }
  }
}

TEST(HttpGet, RejectsBadUrlsAndUnreachableHosts) {
  // Nothing listens on a port just found free, so connecting to it is refused at once.
  auto refused_port = discovery::free_port();
  ASSERT_TRUE(refused_port.ok());
  const std::string refused_host = "127.0.0.1:" + std::to_string(*refused_port);
  struct Case {
    std::string url;
    ErrorKind kind;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"https://127.0.0.1:9222/json/version", ErrorKind::InvalidArgument, "only http:// supported"},
      {"HTTP://127.0.0.1:9222/", ErrorKind::InvalidArgument, "only http:// supported"},
      {"http:/", ErrorKind::InvalidArgument, "only http:// supported"},
      {"http://localhost:9222/json/version", ErrorKind::InvalidArgument, "bad host localhost:9222"},
      {"http://127.0.0.1/json/version", ErrorKind::InvalidArgument, "bad host 127.0.0.1"},
      {"http://127.0.0.1:99999/", ErrorKind::InvalidArgument, "bad host 127.0.0.1:99999"},
      {"http://", ErrorKind::InvalidArgument, "bad host "},
      {"http://" + refused_host + "/json/version", ErrorKind::Io,
       "connect " + refused_host + ": Connection refused (os error 111)"},
  };
  for (const auto& tc : cases) {
    auto r = discovery::http_get(tc.url);
    ASSERT_FALSE(r.ok()) << tc.url;
    EXPECT_EQ(r.error().kind, tc.kind) << tc.url;
    EXPECT_EQ(r.error().message, tc.message) << tc.url;
  }
}

TEST(DiscoverWsUrl, ReadsWebSocketDebuggerUrl) {
  struct Case {
    std::string response;
    std::optional<std::string> url;  // none: an error
    std::string error;               // the message, or its prefix when it ends in ": "
  };
  // An empty string counts as found, and the HTTP status does not matter: a 404 with a usable body
  // succeeds. The number 42 and an array holding the name are valid JSON without a string member
  // of that name, while an empty or HTML body fails earlier, in the JSON reader.
  const std::vector<Case> cases = {
      {json_response(
           R"({"Browser":"Chrome/120","webSocketDebuggerUrl":"ws://127.0.0.1:9/devtools/browser/abc"})"),
       "ws://127.0.0.1:9/devtools/browser/abc", ""},
      {json_response(R"({"webSocketDebuggerUrl":""})"), "", ""},
      {json_response(R"({"webSocketDebuggerUrl":"ws://x"})", "404 Not Found"), "ws://x", ""},
      {json_response(R"({"webSocketDebuggerUrl":42})"), std::nullopt, "no webSocketDebuggerUrl"},
      {json_response("{}"), std::nullopt, "no webSocketDebuggerUrl"},
      {json_response(R"(["webSocketDebuggerUrl"])"), std::nullopt, "no webSocketDebuggerUrl"},
      {json_response(""), std::nullopt, "discover /json/version: "},
      {"HTTP/1.1 500 Oops\r\n\r\n<html><body>busy</body></html>", std::nullopt,
       "discover /json/version: "},
  };
  for (const auto& tc : cases) {
    FakeHttp server(tc.response);
    auto r = discovery::discover_ws_url(server.port());
    if (tc.url) {
      ASSERT_TRUE(r.ok()) << tc.response << ": " << r.error().message;
      EXPECT_EQ(*r, *tc.url);
      // rfind with position 0 can match only at the start, so this is a prefix test; the headers
      // are left to the HttpGet test.
      EXPECT_EQ(server.request().rfind("GET /json/version HTTP/1.1\r\n", 0), 0u);
    } else {
      ASSERT_FALSE(r.ok()) << tc.response;
      EXPECT_EQ(r.error().kind, ErrorKind::Navigation);
      // The reader's own wording is not fixed here, only that some text follows the prefix.
      if (tc.error.ends_with(": ")) {
        EXPECT_EQ(r.error().message.rfind(tc.error, 0), 0u) << r.error().message;
        EXPECT_GT(r.error().message.size(), tc.error.size()) << "the reader's text is missing";
      } else {
        EXPECT_EQ(r.error().message, tc.error);
      }
    }
  }
}

TEST(FreePort, AnswersABindableLoopbackPort) {
  auto port = discovery::free_port();
  ASSERT_TRUE(port.ok()) << port.error().message;
  // Binding to port 0 would succeed whatever happened, so the bind below proves something only for
  // a nonzero port.
  EXPECT_NE(*port, 0);
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(*port);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0)
      << "the port is still held";
  ::close(fd);
}

}  // namespace
}  // namespace quillet
