/*
 * Keeps a bounded list of the actions performed and renders it as JSON, newest first, or as a
 * Python script that replays the successful ones, oldest first. Both record functions shrink the
 * outcome and hand it to append, which masks the parameters, shrinks them, numbers the entry and
 * drops the oldest ones to make room. Masking happens before storing, so both renderings show the
 * masked parameters. The "ok" member that record_ok puts around a result is what the script later
 * uses to tell success from failure.
 */
#include "audit/audit_log.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <iterator>

#include <unicode/utf8.h>

#include "json/debug.h"

namespace quillet {
namespace {

// Matched anywhere inside a lowered key, so "auth" also covers "proxy_auth" and "author". New
// words must be in lower case, or they can never match.
constexpr std::array<std::string_view, 15> kSensitiveWords = {
    "password", "passwd",  "pwd",     "secret",        "token",
    "apikey",   "api_key", "api-key", "authorization", "auth",
    "session",  "sid",     "csrf",    "cookie_value",  "cookievalue",
};

// The members that summarize_result carries over from an object too large to keep.
constexpr std::array<std::string_view, 7> kSummaryKeys = {"width", "height", "type", "format",
                                                          "count", "saved",  "path"};

// Lowers ASCII letters only, independent of the locale: "X-Api-Key" becomes "x-api-key" and
// matches "api-key".
bool is_sensitive_key(std::string_view key) {
  std::string lower(key);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view word : kSensitiveWords) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

std::uint64_t wall_clock_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives a negative count, which the unsigned cast would turn into a huge
  // time.
  if (since_epoch.count() < 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

void append_code_point_escape(std::string& out, UChar32 c) {
  char buf[16];
  if (c < 0x100) {
    std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
  } else if (c < 0x10000) {
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
  } else {
    std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(c));
  }
  out += buf;
}

// Recurses through the value, since JSON's own text is not valid Python: {"a":[true,null]} becomes
// {"a":[True,None]}.
void append_python(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      out += "None";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "True" : "False";
      return;
    // Signed and unsigned integers are read by their own types, so values above the signed 64-bit
    // maximum keep their digits.
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case Json::value_t::number_float: {
      // The writer's shortest form ("10.0", "1e21", "1e-07") reads back in
      // Python as the same float; a value JSON cannot hold becomes None.
      const std::string text = json::number_text(value.get<double>());
      out += text == "null" ? "None" : text;
      return;
    }
    case Json::value_t::string:
      out += audit::python_string(value.get_ref<const std::string&>());
      return;
    case Json::value_t::binary:
      out += "None";
      return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ',';
        first = false;
        append_python(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        out += audit::python_string(it.key());
        out += ':';
        append_python(out, it.value());
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

Json AuditEntry::serialize_value() const {
  Json out = Json::object();
  out["action"] = action;
  out["duration_ms"] = duration_ms;
  out["params"] = params;
  out["result"] = result;
  out["seq"] = seq;
  // A missing tab is written as null, so every entry has the same members.
  out["tab"] = tab ? Json(*tab) : Json(nullptr);
  out["ts_ms"] = ts_ms;
  return out;
}

void AuditLog::append(std::string_view action, std::optional<TabId> tab, const Json& params,
                      Json result, std::uint64_t duration_ms, const audit::Secrets& secrets) {
  AuditEntry entry;
  // Numbers go on rising when old entries are dropped: with room for two, a third entry leaves 2
  // and 3.
  entry.seq = ++next_seq_;
  // Masked first, so the size limit applies to the form that is stored.
  entry.params = audit::summarize_result(audit::redact_params(secrets, params));
  entry.result = std::move(result);
  entry.ts_ms = wall_clock_ms();
  entry.action = std::string(action);
  entry.tab = tab;
  entry.duration_ms = duration_ms;
  while (entries_.size() >= capacity_) entries_.pop_front();
  entries_.push_back(std::move(entry));
}

void AuditLog::record_ok(std::string_view action, std::optional<TabId> tab, const Json& params,
                         Json result, std::uint64_t duration_ms, const audit::Secrets& secrets) {
  Json wrapped = Json::object();
  // Summarised before it is wrapped: a summary of the whole would lose "ok", which is not among
  // kSummaryKeys, and the script would skip the action.
  wrapped["ok"] = audit::summarize_result(std::move(result));
  append(action, tab, params, std::move(wrapped), duration_ms, secrets);
}

void AuditLog::record_err(std::string_view action, std::optional<TabId> tab, const Json& params,
                          const EngineError& error, std::uint64_t duration_ms,
                          const audit::Secrets& secrets) {
  // Stored without the "ok" wrapper, which keeps failed actions out of the script.
  append(action, tab, params, audit::summarize_result(error.serialize_value()), duration_ms,
         secrets);
}

Json AuditLog::serialize_value() const {
  Json out = Json::array();
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    out.push_back(it->serialize_value());
  return out;
}

void AuditLog::clear() {
  entries_.clear();
  // Numbering restarts at 1, so a number identifies an entry only until the next clear.
  next_seq_ = 0;
}

std::string AuditLog::to_python_script() const {
  std::string out = "import quillet as zq\nb = zq.Quillet()\nb.init()\n\n";
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    const AuditEntry& entry = *it;
    if (!entry.result.is_object() || !entry.result.contains("ok")) continue;
    if (entry.action == "open") {
      // Parameters that are no object yield end() and are skipped by the next check. So is an open
      // whose parameters were summarised, as the summary does not keep "url".
      auto url = entry.params.is_object() ? entry.params.find("url") : entry.params.end();
      if (url == entry.params.end() || !url->is_string()) continue;
      // The tab a new_tab call opened is recorded twice, as the open and
      // then as the call: replayed, the call opens it again.
      if (auto next = std::next(it); next != entries_.end() && next->action == "new_tab" &&
                                     next->params.is_object() && next->params.contains("url") &&
                                     next->params["url"] == *url)
        continue;
      out += "b.open(";
      out += audit::python_string(url->get_ref<const std::string&>());
      out += ")\n";
      continue;
    }
    out += "b.tool_call(";
    out += audit::python_string(entry.action);
    out += ", ";
    out += audit::python_literal(entry.params);
    out += ")\n";
  }
  out += "\nb.shutdown()\n";
  return out;
}

namespace audit {

// Works on a copy and applies the same rules at every depth; a scalar comes back unchanged,
// because only the key above it can mark it as secret.
Json redact_params(const Secrets& secrets, const Json& params) {
  if (params.is_array()) {
    Json out = Json::array();
    for (const Json& item : params) out.push_back(redact_params(secrets, item));
    return out;
  }
  if (!params.is_object()) return params;

  Json obj = params;
  // In these maps the member names stay readable and each value is masked: {"b":"alice"} keeps "b"
  // but not "alice".
  for (std::string_view key : secrets.maps) {
    auto map = obj.find(std::string(key));
    if (map != obj.end() && map->is_object() && !map->empty()) {
      for (auto& member : map->items()) member.value() = kMask;
    }
  }
  for (std::string_view key : secrets.params) {
    auto value = obj.find(std::string(key));
    if (value != obj.end()) *value = kMask;
  }
  // A sensitive key masks its whole value, nested objects included; under other keys the search
  // goes deeper.
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (is_sensitive_key(it.key())) {
      it.value() = kMask;
    } else {
      it.value() = redact_params(secrets, it.value());
    }
  }
  return obj;
}

// The limit is measured on the written JSON, and a value of exactly kSummaryLimit bytes is kept
// whole. A larger array or string leaves just the marker and its size; a larger object also keeps
// its kSummaryKeys members.
Json summarize_result(Json value) {
  const std::size_t bytes = json::write(value).size();
  if (bytes <= kSummaryLimit) return value;
  Json summary = Json::object();
  summary["__truncated"] = true;
  summary["bytes"] = static_cast<std::uint64_t>(bytes);
  if (value.is_object()) {
    for (std::string_view key : kSummaryKeys) {
      auto it = value.find(std::string(key));
      if (it != value.end()) summary[std::string(key)] = std::move(*it);
    }
  }
  return summary;
}

std::string python_literal(const Json& value) {
  std::string out;
  append_python(out, value);
  return out;
}

std::string python_string(std::string_view text) {
  std::string out = "\"";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // Reads one code point and moves i past it; ill-formed bytes give a negative c. At least one
    // byte is consumed each time, so the loop ends on broken input too.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      // Not UTF-8: the replacement character keeps the script readable.
      out += "\\ufffd";
      continue;
    }
    // Each continue here goes on with the while loop, so an escaped character does not reach the
    // printable test below.
    switch (c) {
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case 0:
        // "\0" followed by an octal digit would read as another character.
        out += (i < length && bytes[i] >= '0' && bytes[i] <= '7') ? "\\x00" : "\\0";
        continue;
      default:
        break;
    }
    // What a debug form would escape, Python would not show as it is (and
    // a combining mark would glue onto the quote before it).
    if (debug::printable(static_cast<char32_t>(c))) {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else {
      append_code_point_escape(out, c);
    }
  }
  out += '"';
  return out;
}

}  // namespace audit
}  // namespace quillet
