// Session files: the cookies, local storage, address and title of one tab,
// kept on disk as pretty-printed JSON and restored into a tab later.
//
// The functions run on the caller's thread and keep no state; the engine
// functions call the engine, which guards itself (callers hold the runtime's
// kernel read lock around them). Files are written owner-only and atomically:
// a temporary file in the same folder is filled, flushed and renamed over the
// target, so a crash never leaves a half-written session (it holds cookies).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/error.h"
#include "json/json.h"
#include "json/reader.h"
#include "profiles/profile.h"

namespace quillet {

struct TabSessionState {
  std::string url;
  std::string title;
  std::vector<Cookie> cookies;
  std::map<std::string, std::string> storage;

  bool operator==(const TabSessionState&) const = default;
};

struct SessionState {
  std::uint32_t version = 1;
  std::optional<Profile> profile;
  std::vector<TabSessionState> tabs;

  bool operator==(const SessionState&) const = default;
};

Status read_value(json::Reader& r, TabSessionState& out);
Status read_value(json::Reader& r, SessionState& out);

namespace session {

// The file text: the state in field order, two-space indent, no final newline.
std::string serialize(const SessionState& state);
// Reads a whole session text; failures are invalid_argument "json: {}".
Result<SessionState> deserialize(std::string_view text);

// The tab's cookies (all domains) and storage; its address from a snapshot
// (empty when the engine gives none).
Result<TabSessionState> capture_tab(Engine& engine, TabId tab, std::string title);
// Creates missing parent folders, then replaces the file atomically (mode 0600).
// A path with a NUL byte is kind invalid_argument.
Status write_file(const std::string& path, const SessionState& state);
// Session files are small; a larger file is refused unread.
inline constexpr std::uint64_t kMaxSessionFileBytes = 64ull << 20;

// Reads and parses the file; a missing or unreadable file (a folder too) is
// kind io. A path with a NUL byte, a file that is neither a folder nor a
// regular file (a FIFO, a device, a socket) or one over kMaxSessionFileBytes
// is kind invalid_argument.
Result<SessionState> read_file(const std::string& path);
// Applies the first tab record's cookies, then its storage, to `tab`; the first
// failure stops and is answered (what was applied stays). The storage of a
// record saved from a web page (http or https) is its site's: it goes only
// into a page of that origin, and the answer is whether it went in (false:
// the tab shows another site, or none yet). A record without such an
// address puts its storage into whatever page the tab shows.
Result<bool> restore_tab(const SessionState& state, Engine& engine, TabId tab);
// "scheme://host[:port]" of an http or https address (the scheme and host in
// lower case), else the empty text.
std::string web_origin(const std::string& url);

}  // namespace session
}  // namespace quillet
