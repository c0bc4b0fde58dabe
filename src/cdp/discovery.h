// Endpoint discovery: asking a local browser's debugging port for its
// WebSocket debugger URL.
//
// `discover_ws_url` asks "/json/version" over a minimal blocking HTTP/1.1
// client on plain TCP (`http_get`: one GET, literal addresses only, no
// redirects, TLS or chunked bodies) and answers its "webSocketDebuggerUrl".
// Nothing here retries; a caller waiting for a browser to come up does.
// `free_port` finds a loopback port for a browser to listen on.
//
// All functions block the calling thread, share no state and may run on any
// thread at once.
#pragma once

#include <cstdint>
#include <string>

#include "engine/error.h"

namespace quillet::discovery {

// A loopback port that was free a moment ago. io "free port: {}".
Result<std::uint16_t> free_port();

// One GET of an "http://ADDRESS:PORT/path" URL (literal address, no name
// lookup) answering the body behind the headers, whatever the status. Reads
// until the server closes, Content-Length bytes are in, or 5 s pass without
// data. Errors: invalid_argument "only http:// supported", "bad host {}";
// io "connect {}: {}" and the system text of a failed write.
Result<std::string> http_get(const std::string& url);
// GET http://127.0.0.1:PORT/json/version and answer its "webSocketDebuggerUrl"
// (possibly empty). navigation "discover /json/version: {}" for a body that is
// not JSON, "no webSocketDebuggerUrl" when the member is missing or no string.
Result<std::string> discover_ws_url(std::uint16_t port);

}  // namespace quillet::discovery
