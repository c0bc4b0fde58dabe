// The small page records engines answer: cookies, open tabs, history entries,
// the pending JavaScript dialog, links, images, and the options of a frame
// stream.
//
// `serialize_value` builds a Json value (keys written in ascending order);
// absent optional fields are null, except TabInfo's target_id, which is left
// out. Cookies are also written in field order (`serialize`) for session files
// and read back from JSON text (`deserialize`); frame-stream options are read
// from JSON text. Readers answer the JSON reader's error (kind
// invalid_argument, message with its position).
// The records are plain values; every function is pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error.h"
#include "json/json.h"
#include "json/reader.h"

namespace quillet {

// An engine's tab number, counting from 1.
using TabId = std::uint32_t;

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  std::optional<std::int64_t> expires;
  bool secure = false;
  bool http_only = false;
  std::optional<std::string> same_site;

  // Keys domain, expires, http_only, name, path, same_site, secure, value.
  Json serialize_value() const;
  // The cookie in field order, as session files hold it.
  OrderedJson serialize() const;
  // Sets `object[key]` to the array of the cookies in field order; the session
  // file writer prints the object pretty.
  static void serialize_list_pretty(std::string_view key, const std::vector<Cookie>& cookies,
                                    OrderedJson& object);
  // Reads one whole JSON text holding a cookie: an object (any key order,
  // unknown keys skipped; expires and same_site may be absent or null) or an
  // array of the eight values in field order ("struct Cookie").
  static Result<Cookie> deserialize(std::string_view text);
  // A deep copy.
  Cookie clone() const { return *this; }

  bool operator==(const Cookie&) const = default;
};

struct TabInfo {
  TabId id = 0;
  std::string url;
  std::string title;
  bool loading = false;
  bool pinned = false;
  // 0 when the engine does not track creation time.
  std::uint64_t created_ms = 0;
  std::optional<std::string> target_id;

  // Keys created_ms, id, loading, pinned, [target_id,] title, url.
  Json serialize_value() const;

  bool operator==(const TabInfo&) const = default;
};

struct HistoryEntry {
  std::string url;
  std::string title;
  std::string transition;

  Json serialize_value() const;

  bool operator==(const HistoryEntry&) const = default;
};

struct PendingDialog {
  std::string message;
  std::string kind;
  std::optional<std::string> default_prompt;

  Json serialize_value() const;

  bool operator==(const PendingDialog&) const = default;
};

struct Link {
  std::string url;
  std::string text;

  Json serialize_value() const;

  bool operator==(const Link&) const = default;
};

struct Image {
  std::string src;
  std::string alt;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;

  Json serialize_value() const;

  bool operator==(const Image&) const = default;
};

struct FrameStreamOptions {
  std::uint32_t fps = 0;
  // Largest frame size asked for in pixels; 0 asks for no limit.
  std::uint32_t max_width = 0;
  std::uint32_t max_height = 0;
  std::string format;

  // Reads one whole JSON text holding the options; every field is required
  // ("struct FrameStreamOptions").
  static Result<FrameStreamOptions> deserialize(std::string_view text);

  bool operator==(const FrameStreamOptions&) const = default;
};

// The record reader's entries, so that other records (session files) can hold
// cookies, and lists of them, as members.
Status read_value(json::Reader& r, Cookie& out);
Status read_value(json::Reader& r, FrameStreamOptions& out);

}  // namespace quillet
