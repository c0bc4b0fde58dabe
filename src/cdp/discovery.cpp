/*
 * Turns a loopback debugging port into a WebSocket URL through a small blocking HTTP client over
 * plain sockets, and separately picks a free port. A request splits the URL, converts the literal
 * address into a socket address, sends one GET and collects raw bytes until one of the stop
 * conditions holds. The header helpers serve only to find the body length, which lets a read end
 * before the server closes. The collected bytes become text, lose their headers and are then
 * parsed as JSON for the one member wanted.
 */
#include "cdp/discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <optional>

#include "json/json.h"
#include "json/utf8.h"
#include "os/file_io.h"

namespace quillet::discovery {

namespace {

constexpr std::size_t kReadChunk = 8192;
constexpr int kReadTimeoutSeconds = 5;

// Changes only the bytes A to Z, so the result has the same length whatever the locale, and the
// bytes of multi-byte characters stay as they are.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
  auto space = [](char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v';
  };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Accepts one leading plus sign and then digits only. Empty text, a lone "+", a minus sign or a
// number too large for size_t gives none.
std::optional<std::size_t> parse_length(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::size_t value = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const auto digit = static_cast<std::size_t>(ch - '0');
    // Tested before multiplying, because value * 10 + digit would wrap silently once past
    // SIZE_MAX.
    if (value > (SIZE_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The last Content-Length line of a header block, if it parses.
std::optional<std::size_t> content_length(std::string_view header_bytes) {
  const std::string header = utf8_lossy(header_bytes);
  std::optional<std::size_t> result;
  std::size_t pos = 0;
  constexpr std::string_view kName = "content-length:";
  // The last line has no CRLF after it, so end becomes header.size() and pos lands two past it,
  // which ends the loop.
  while (pos <= header.size()) {
    auto end = header.find("\r\n", pos);
    if (end == std::string::npos) end = header.size();
    const std::string line = ascii_lower(std::string_view(header).substr(pos, end - pos));
    // A later matching line replaces the earlier result even when its number does not parse,
    // leaving none.
    if (line.starts_with(kName))
      result = parse_length(trim(std::string_view(line).substr(kName.size())));
    pos = end + 2;
  }
  return result;
}

// A literal "IPv4:port" or "[IPv6]:port".
std::optional<sockaddr_storage> parse_socket_address(const std::string& host, socklen_t& len) {
  std::string addr, port;
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string::npos || close + 1 >= host.size() || host[close + 1] != ':')
      return std::nullopt;
    // For "[::1]:9222" close is 4, so the address is "::1" and the port text starts at index 6.
    addr = host.substr(1, close - 1);
    port = host.substr(close + 2);
  } else {
    // Splits at the first colon, so an IPv6 address without brackets fails further down, in the
    // port digits or in inet_pton.
    const auto colon = host.find(':');
    if (colon == std::string::npos) return std::nullopt;
    addr = host.substr(0, colon);
    port = host.substr(colon + 1);
  }
  // At most five digits keeps value at 99999 or less, so the sum below cannot overflow before the
  // range check.
  if (port.empty() || port.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char ch : port) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(ch - '0');
  }
  if (value > 65535) return std::nullopt;
  sockaddr_storage ss{};
  if (host.front() == '[') {
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&ss);
    if (inet_pton(AF_INET6, addr.c_str(), &a6->sin6_addr) != 1) return std::nullopt;
    a6->sin6_family = AF_INET6;
    a6->sin6_port = htons(static_cast<std::uint16_t>(value));
    len = sizeof(sockaddr_in6);
  } else {
    auto* a4 = reinterpret_cast<sockaddr_in*>(&ss);
    if (inet_pton(AF_INET, addr.c_str(), &a4->sin_addr) != 1) return std::nullopt;
    a4->sin_family = AF_INET;
    a4->sin_port = htons(static_cast<std::uint16_t>(value));
    len = sizeof(sockaddr_in);
  }
  return ss;
}

}  // namespace

Result<std::uint16_t> free_port() {
  os::OwnedFd sock{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (sock.fd < 0) return err(ErrorKind::Io, "free port: " + EngineError::from_io(errno).message);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname below then reads the chosen port back into addr.
  addr.sin_port = 0;
  if (::bind(sock.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(sock.fd, 1) != 0) {
    return err(ErrorKind::Io, "free port: " + EngineError::from_io(errno).message);
  }
  socklen_t len = sizeof addr;
  if (::getsockname(sock.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return EngineError::from_io(errno);
  return static_cast<std::uint16_t>(ntohs(addr.sin_port));
}

Result<std::string> http_get(const std::string& url) {
  constexpr std::string_view kScheme = "http://";
  if (url.size() < kScheme.size() || std::string_view(url).substr(0, kScheme.size()) != kScheme) {
    return err(ErrorKind::InvalidArgument, "only http:// supported");
  }
  const std::string rest = url.substr(kScheme.size());
  const auto slash = rest.find('/');
  const std::string host = rest.substr(0, slash);
  const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);

  socklen_t addr_len = 0;
  auto addr = parse_socket_address(host, addr_len);
  if (!addr) return err(ErrorKind::InvalidArgument, "bad host " + host);

  os::OwnedFd sock{::socket(addr->ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (sock.fd < 0)
    return err(ErrorKind::Io, "connect " + host + ": " + EngineError::from_io(errno).message);
  int rc;
  do {
    rc = ::connect(sock.fd, reinterpret_cast<const sockaddr*>(&*addr), addr_len);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0)
    return err(ErrorKind::Io, "connect " + host + ": " + EngineError::from_io(errno).message);

  // The limit applies to each recv, not to the whole reply, so a server that keeps sending slowly
  // can hold the call longer.
  timeval tv{kReadTimeoutSeconds, 0};
  (void)::setsockopt(sock.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

  // Asking the server to close lets the end of the stream mark the end of a body that has no
  // Content-Length.
  const std::string request =
      "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
  std::size_t sent = 0;
  while (sent < request.size()) {
    // MSG_NOSIGNAL turns a connection closed by the peer into an EPIPE error instead of a SIGPIPE,
    // which by default ends the process. A send may take only part of the request, hence the loop.
    const ssize_t n = ::send(sock.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return EngineError::from_io(errno);
    }
    sent += static_cast<std::size_t>(n);
  }

  std::string buffer;
  std::optional<std::size_t> header_end;
  std::optional<std::size_t> length;
  char chunk[kReadChunk];
  for (;;) {
    // Checked before each recv, so a body already complete does not wait for more. With headers
    // ending at 120 and a length of 300, reading stops at 420 bytes.
    if (header_end && length && buffer.size() >= *header_end + *length) break;
    const ssize_t n = ::recv(sock.fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // closed, failed or 5 s of silence: use what came
    buffer.append(chunk, static_cast<std::size_t>(n));
    if (!header_end && buffer.size() >= 4) {
      // Searches the whole buffer, since the blank line may be split across two reads.
      const auto p = buffer.find("\r\n\r\n");
      if (p != std::string::npos) {
        header_end = p + 4;
        length = content_length(std::string_view(buffer).substr(0, p));
      }
    }
  }

  // Replacing invalid bytes can change the text's length, so header_end, an offset into the raw
  // buffer, is not reused and the blank line is searched for again.
  std::string text = utf8_lossy(buffer);
  const auto p = text.find("\r\n\r\n");
  // A reply without a blank line is returned whole, and an empty one as empty text.
  if (p == std::string::npos) return text;
  return text.substr(p + 4);
}

Result<std::string> discover_ws_url(std::uint16_t port) {
  QUILLET_ASSIGN_OR_RETURN(std::string body,
                           http_get("http://127.0.0.1:" + std::to_string(port) + "/json/version"));
  auto parsed = json::parse(body);
  // The HTTP status is not looked at, so an HTML error page surfaces here as a parse error.
  if (!parsed.ok())
    return err(ErrorKind::Navigation, "discover /json/version: " + parsed.error().message);
  const Json& v = *parsed;
  if (v.is_object()) {
    auto it = v.find("webSocketDebuggerUrl");
    if (it != v.end() && it->is_string()) return it->get<std::string>();
  }
  return err(ErrorKind::Navigation, "no webSocketDebuggerUrl");
}

}  // namespace quillet::discovery
