// The record reader: typed values and records read straight from JSON text or
// from an already parsed Json value, with the system's fixed error texts.
//
// One `Reader` walks one source. Over text it is a strict streaming tokenizer:
// nothing is built that the record does not keep, and every message is
// completed with the position where reading stopped (" at line 1 column 5").
// Over a Json value the same calls read the value in place and the messages
// carry no position. The messages are those hosts see:
//   "invalid type: {found}, expected {what}"  (found: "null", "boolean `true`",
//       "integer `42`", "floating point `1.5`", "string \"x\"", "sequence", "map")
//   "invalid value: integer `-1`, expected u64"
//   "missing field `x`", "duplicate field `x`",
//   "invalid length 2, expected struct Viewport with 3 elements",
//   "unknown variant `x`, expected `a` or `b`" (three or more: "one of `a`, `b`, `c`")
// plus the syntax messages of the tokenizer ("expected `:`", "trailing comma", ...).
// Every failure is an EngineError of kind invalid_argument whose message is the
// completed description; callers put it into their own frame ("json: {}").
//
// Records are read through a table of field descriptors:
//
//   struct Viewport { std::uint32_t width; std::uint32_t height; double device_scale_factor; };
//
//   Status read_value(json::Reader& r, Viewport& out) {
//     static const json::Record<Viewport> kRecord{"Viewport", {
//         json::field("width", &Viewport::width),
//         json::field("height", &Viewport::height),
//         json::field("device_scale_factor", &Viewport::device_scale_factor),
//     }};
//     return r.read_record(kRecord, out);
//   }
//
//   json::Reader r(text);
//   Viewport v;
//   Status s = r.read_whole(v);   // value, then only white space
//
// A record is read from an object (members matched by exact name in any order;
// other members skipped, but they must be well formed) or from an array of its
// values in declaration order. A missing `field` fails with "missing field";
// a `std::optional` member may be absent or null; a field marked `.or_default()`
// (or every field of a record built with `Missing::Default`) keeps the value the
// target held before the read. On failure the target is left unchanged.
//
// Member types are read by the `read_value` overloads below (found by ADL, so a
// record type declares its own `Status read_value(json::Reader&, T&)` next to
// it and can then be nested in other records, lists and optionals).
//
// A Reader is a cursor: not thread-safe, used by one thread at a time. The text
// or value it reads must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/error.h"
#include "json/json.h"

namespace quillet::json {

class Reader;

// One member of a record: its JSON name, how to read it, and what absence means.
template <class Rec>
struct Field {
  enum class Absent : std::uint8_t {
    Fails,   // "missing field `name`"
    Clears,  // an optional member: absent reads as empty (object form only)
    Keeps,   // the target keeps its previous value
  };
  std::string_view name;
  std::function<Status(Reader&, Rec&)> read;  // reads the member's value
  std::function<void(Rec&)> clear;            // used when Absent::Clears
  Absent absent = Absent::Fails;

  // A missing member keeps the target's previous value (its default).
  Field or_default() const {
    Field f = *this;
    f.absent = Absent::Keeps;
    return f;
  }
};

// What a record does with members that its text leaves out.
enum class Missing : std::uint8_t {
  PerField,  // each field's own rule (required unless optional or `.or_default()`)
  Default,   // every field keeps the target's previous value, in both forms
};

template <class Rec>
struct Record {
  // The record name used in "struct {name}" and "struct {name} with {n} elements".
  std::string_view name;
  std::vector<Field<Rec>> fields;
  Missing missing = Missing::PerField;
};

template <class T>
Status read_value(Reader& r, std::optional<T>& out);
template <class T>
Status read_value(Reader& r, std::vector<T>& out);

// A field read into `member` by its type's read_value overload. A std::optional
// member may be absent or null.
template <class Rec, class M>
Field<Rec> field(std::string_view name, M Rec::*member);

// A field read into `member` by a reader of one's own (for example an
// enumeration read with Reader::read_variant).
template <class Rec, class M>
Field<Rec> field(std::string_view name, M Rec::*member, Status (*read)(Reader&, M&));

class Reader {
 public:
  // Reads JSON text. Positions count lines from 1 and, within a line, the bytes
  // consumed so far (so an empty text fails "at line 1 column 0").
  explicit Reader(std::string_view text, ParseOptions options = {});
  explicit Reader(const char* text, ParseOptions options = {})
      : Reader(std::string_view(text), options) {}
  explicit Reader(const std::string& text, ParseOptions options = {})
      : Reader(std::string_view(text), options) {}
  // Reads an in-memory value; messages carry no position.
  explicit Reader(const Json& value);

  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool is_text() const { return text_mode_; }

  // Primitives. `expected` texts: "a string", "a boolean", "u64", "u32", "u16",
  // "usize", "i64", "f64" (every number is accepted as f64).
  Status read_string(std::string& out);
  Status read_bool(bool& out);
  Status read_u64(std::uint64_t& out);
  Status read_u32(std::uint32_t& out);
  Status read_u16(std::uint16_t& out);
  Status read_usize(std::size_t& out);
  Status read_i64(std::int64_t& out);
  Status read_f64(double& out);
  // Any JSON value, of any nesting depth (bounded; too deep is an error).
  Status read_any(Json& out);
  // Reads and drops one value, which must be well formed.
  Status skip();

  // True when the next value is JSON null; over text, consumes it.
  // Syntax errors before the value are reported by the read that follows.
  bool take_null();

  // An optional value: null (or, over text, the literal null) reads as empty.
  template <class T, class Fn>
  Status read_optional(std::optional<T>& out, Fn&& read_one) {
    if (take_null()) {
      out.reset();
      return {};
    }
    T v{};
    QUILLET_TRY(read_one(*this, v));
    out = std::move(v);
    return {};
  }

  // A JSON array, each element read by `read_one`; "a sequence" when not an array.
  template <class T, class Fn>
  Status read_list(std::vector<T>& out, Fn&& read_one) {
    std::vector<T> items;
    QUILLET_TRY(begin_list("a sequence"));
    while (true) {
      bool more = false;
      QUILLET_TRY(next_element(more));
      if (!more) break;
      T v{};
      Status s = read_one(*this, v);
      if (!s.ok()) return abandon_list(std::move(s));
      items.push_back(std::move(v));
    }
    QUILLET_TRY(end_list());
    out = std::move(items);
    return {};
  }

  // A unit enumeration: a string naming one of `names`, or an object whose one
  // member is named so with the value null. Answers the index into `names`.
  // Wrong names fail "unknown variant `x`, expected `a` or `b`".
  Status read_variant(std::initializer_list<std::string_view> names, std::size_t& index);

  // A record by its descriptor table (see the header comment).
  template <class Rec>
  Status read_record(const Record<Rec>& record, Rec& out);

  // Reads one whole text: the value by its read_value overload, then nothing
  // but white space ("trailing characters" otherwise). Over a value, just reads.
  template <class T>
  Status read_whole(T& out) {
    QUILLET_TRY(read_value(*this, out));
    return finish();
  }
  // After the top value only white space may follow.
  Status finish();

  // A failure with a message of one's own, completed with the current position.
  EngineError fail(std::string description) const;

  // --- Building blocks of the templates above; not for general use. ---
  Status begin_list(std::string_view expected);
  Status next_element(bool& more);
  Status end_list();
  Status abandon_list(Status s);

  // Record reading in two passes over the descriptor: the form, then members.
  enum class Form : std::uint8_t { Object, Array };
  Status begin_record(std::string_view record_name, Form& form);
  // Object form: the next key (decoded), or false at the end.
  Status next_member(std::string& key, bool& more);
  // Object form: the ':' between key and value.
  Status member_value();
  Status end_object();
  // "duplicate field `x`" and "missing field `x`", positioned as the reader does.
  EngineError duplicate_field(std::string_view name) const;
  EngineError missing_field(std::string_view name) const;
  EngineError invalid_length(std::size_t found, std::string_view expected) const;
  // Drops the rest of a record whose member failed (text: nothing to do; the
  // error already carries its position).
  Status end_record_after_error(Status s);

 private:
  struct Number;
  // An open list or object of a value source.
  struct Open {
    const Json* container = nullptr;
    std::size_t index = 0;
    Json::const_iterator it;
  };

  // Text helpers.
  int peek() const;
  void skip_ws();
  EngineError error_at(std::string description, std::size_t index) const;
  EngineError error_here(std::string description) const;
  EngineError error_peek(std::string description) const;
  Status parse_ident(std::string_view word);
  Status parse_string(std::string& out);
  Status parse_hex4(std::uint16_t& out);
  Status parse_number(Number& out);
  Status parse_value(Json* out);
  Status enter();
  EngineError peek_invalid_type(std::string_view expected);
  Status read_number(Number& n, std::string_view expected);
  template <typename T>
  Status read_integer(T& out, std::string_view expected);
  // Over range: "invalid value"; a floating number: "invalid type".
  EngineError number_error(const Number& n, std::string_view expected) const;

  // Value helpers.
  EngineError value_invalid_type(std::string_view expected) const;

  bool text_mode_ = true;
  // Text state.
  std::string_view text_;
  std::size_t pos_ = 0;
  ParseOptions options_{};
  std::size_t depth_ = 0;
  std::vector<bool> first_;  // per open list or object: nothing read yet

  // Value state: the value the next read takes, and the open containers.
  const Json* value_ = nullptr;
  std::vector<Open> open_;
};

// --- read_value overloads for the primitive member types ---
Status read_value(Reader& r, std::string& out);
Status read_value(Reader& r, bool& out);
Status read_value(Reader& r, std::uint64_t& out);
Status read_value(Reader& r, std::uint32_t& out);
Status read_value(Reader& r, std::uint16_t& out);
Status read_value(Reader& r, std::int64_t& out);
Status read_value(Reader& r, double& out);
Status read_value(Reader& r, Json& out);

template <class T>
Status read_value(Reader& r, std::optional<T>& out) {
  return r.read_optional(out, [](Reader& rr, T& v) { return read_value(rr, v); });
}

template <class T>
Status read_value(Reader& r, std::vector<T>& out) {
  return r.read_list(out, [](Reader& rr, T& v) { return read_value(rr, v); });
}

// --- template bodies ---

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

template <class Rec, class M>
Field<Rec> field(std::string_view name, M Rec::*member) {
  Field<Rec> f;
  f.name = name;
  f.read = [member](Reader& r, Rec& rec) { return read_value(r, rec.*member); };
  if constexpr (detail::is_optional<M>::value) {
    f.absent = Field<Rec>::Absent::Clears;
    f.clear = [member](Rec& rec) { (rec.*member).reset(); };
  }
  return f;
}

template <class Rec, class M>
Field<Rec> field(std::string_view name, M Rec::*member, Status (*read)(Reader&, M&)) {
  Field<Rec> f;
  f.name = name;
  f.read = [member, read](Reader& r, Rec& rec) { return read(r, rec.*member); };
  if constexpr (detail::is_optional<M>::value) {
    f.absent = Field<Rec>::Absent::Clears;
    f.clear = [member](Rec& rec) { (rec.*member).reset(); };
  }
  return f;
}

template <class Rec>
Status Reader::read_record(const Record<Rec>& record, Rec& out) {
  Form form = Form::Object;
  QUILLET_TRY(begin_record(record.name, form));
  Rec tmp = out;
  const std::size_t n = record.fields.size();
  if (form == Form::Array) {
    for (std::size_t i = 0; i < n; ++i) {
      bool more = false;
      Status s = next_element(more);
      if (!s.ok()) return abandon_list(std::move(s));
      if (!more) {
        const auto& f = record.fields[i];
        if (record.missing == Missing::Default || f.absent == Field<Rec>::Absent::Keeps) continue;
        std::string expected = "struct " + std::string(record.name) + " with " + std::to_string(n) +
                               (n == 1 ? " element" : " elements");
        return abandon_list(invalid_length(i, expected));
      }
      s = record.fields[i].read(*this, tmp);
      if (!s.ok()) return abandon_list(std::move(s));
    }
    QUILLET_TRY(end_list());
    out = std::move(tmp);
    return {};
  }
  std::vector<bool> seen(n, false);
  std::string key;
  while (true) {
    bool more = false;
    Status s = next_member(key, more);
    if (!s.ok()) return end_record_after_error(std::move(s));
    if (!more) break;
    std::size_t idx = n;
    for (std::size_t i = 0; i < n; ++i) {
      if (record.fields[i].name == key) {
        idx = i;
        break;
      }
    }
    if (idx < n && seen[idx]) return end_record_after_error(duplicate_field(key));
    s = member_value();
    if (!s.ok()) return end_record_after_error(std::move(s));
    if (idx == n) {
      s = skip();
    } else {
      seen[idx] = true;
      s = record.fields[idx].read(*this, tmp);
    }
    if (!s.ok()) return end_record_after_error(std::move(s));
  }
  QUILLET_TRY(end_object());
  for (std::size_t i = 0; i < n; ++i) {
    if (seen[i]) continue;
    const auto& f = record.fields[i];
    if (record.missing == Missing::Default || f.absent == Field<Rec>::Absent::Keeps) continue;
    if (f.absent == Field<Rec>::Absent::Clears) {
      f.clear(tmp);
      continue;
    }
    return missing_field(f.name);
  }
  out = std::move(tmp);
  return {};
}

}  // namespace quillet::json
