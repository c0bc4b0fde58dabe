// The audit log: the last 500 tool calls and tab opens of one kernel, with
// sensitive parameter values masked and large values summarised, readable as
// JSON (newest first) and exportable as a Python replay script.
//
// An AuditLog is a plain value and is not synchronised itself: the kernel keeps
// it behind its audit mutex and holds that mutex for every operation here
// (recording, masking and summarising included). The free functions are pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/error.h"
#include "engine/records.h"
#include "json/json.h"

namespace quillet {
namespace audit {

// The parameters an action declares secret. The log knows no action by name:
// whoever records a call hands over what the action's owner declares (a
// tool's record, for tool calls), and the masking applies it at every depth.
struct Secrets {
  // Keys whose value is replaced by "***", whatever its type.
  std::span<const std::string_view> params = {};
  // Keys whose value, when an object with at least one member, keeps its keys
  // and has every member value replaced by "***".
  std::span<const std::string_view> maps = {};
};

}  // namespace audit

struct AuditEntry {
  std::uint64_t seq = 0;
  std::uint64_t ts_ms = 0;
  std::string action;
  std::optional<TabId> tab;
  Json params;
  Json result;
  std::uint64_t duration_ms = 0;

  // {"action", "duration_ms", "params", "result", "seq", "tab", "ts_ms"}
  Json serialize_value() const;
};

class AuditLog {
 public:
  static constexpr std::size_t kCapacity = 500;

  // `secrets`: what the action declares secret, masked beside the keys that
  // hold a sensitive word.
  void record_ok(std::string_view action, std::optional<TabId> tab, const Json& params, Json result,
                 std::uint64_t duration_ms, const audit::Secrets& secrets = {});
  void record_err(std::string_view action, std::optional<TabId> tab, const Json& params,
                  const EngineError& error, std::uint64_t duration_ms,
                  const audit::Secrets& secrets = {});

  // Every record, newest first.
  Json serialize_value() const;
  // Removes every record; the next one gets seq 1.
  void clear();
  // A Python script that repeats the successful records, oldest first.
  std::string to_python_script() const;

  const std::deque<AuditEntry>& entries() const { return entries_; }
  std::size_t capacity() const { return capacity_; }

 private:
  void append(std::string_view action, std::optional<TabId> tab, const Json& params, Json result,
              std::uint64_t duration_ms, const audit::Secrets& secrets);

  std::deque<AuditEntry> entries_;
  std::uint64_t next_seq_ = 0;
  std::size_t capacity_ = kCapacity;
};

namespace audit {

inline constexpr std::string_view kMask = "***";
// Values whose compact JSON text is longer than this are summarised.
inline constexpr std::size_t kSummaryLimit = 8192;

// A copy of `params` with sensitive values replaced by "***", in every object
// at every depth: first the declared `secrets` of that object, then the values
// of keys that contain a sensitive word (ASCII case-insensitive, by substring).
Json redact_params(const Secrets& secrets, const Json& params);
// The value itself, or {"__truncated": true, "bytes": n, ...} when its compact
// text exceeds kSummaryLimit bytes (an object keeps its width, height, type,
// format, count, saved and path members).
Json summarize_result(Json value);
// A JSON value as a Python expression: objects as dicts, arrays as lists,
// true/false/null as True/False/None, strings as Python string literals.
std::string python_literal(const Json& value);
// A text as a double-quoted Python string literal.
std::string python_string(std::string_view text);

}  // namespace audit
}  // namespace quillet
