// The JSON layer: one value type, our own writer and our own strict reader.
//
// `Json` (nlohmann::json) is the value everywhere: objects keep their keys in
// ascending byte order (std::map), and unsigned integers, negative integers and
// doubles stay distinct kinds. `OrderedJson` is for records written directly in
// their field order (session files, the information report).
//
// The writer, not nlohmann's dump(), produces every JSON text the system emits:
// numbers in their shortest round-trip form (100.0, 1e21, 1e-7, non-finite as
// null) and strings escaped as the standard requires and no further (lower-case
// \u00XX for other controls, '/' not escaped, UTF-8 passed through).
//
// The reader, not nlohmann's parse(), reads every JSON text the system is given,
// so that hosts see the fixed error texts ("EOF while parsing a value at line 1
// column 0", "trailing characters at line 1 column 3", ...).
//
// Every record names its JSON forms alike:
// - `serialize_value()`: the record as a `Json` value, so its keys come out in
//   ascending order when written (tool results, the C host, status reports).
// - `serialize`: the record in its field order: appended as compact text to a
//   buffer (`serialize(std::string& out)`, where the text is the product), or
//   an `OrderedJson` the caller writes or places in a larger ordered document
//   (cookies and profiles in session files, the Python information report), or
//   the whole text of a file (`session::serialize`).
// - `deserialize(text)`: reads one whole JSON text back into the record;
//   `read_value(json::Reader&, T&)` (json/reader.h) reads it as a member of
//   another record.
// All functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/error.h"

namespace quillet {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

namespace json {

// Compact text (no spaces, no line breaks).
std::string write(const Json& value);
std::string write(const OrderedJson& value);
// Two-space indented text, as the session file uses.
std::string write_pretty(const Json& value);
std::string write_pretty(const OrderedJson& value);

// Appends `s` as a quoted, escaped JSON string.
void append_string(std::string& out, std::string_view s);
// `s` as a quoted, escaped JSON string alone; also how texts enter page
// scripts, since a JSON string literal is a JavaScript one.
std::string quoted(std::string_view s);
// Appends a double in the writer's number form (null when not finite).
void append_number(std::string& out, double d);
// The writer's number form of a double alone: "10.0", "1e21", "0.1".
std::string number_text(double d);

struct ParseOptions {
  // Browser texts carry lone UTF-16 surrogate escapes (\ud83d); read each as
  // U+FFFD instead of failing the whole text.
  bool lenient_surrogates = false;
};

// Reads one whole JSON text (white space around it allowed). On failure the
// error is kind invalid_argument and its message is the reader's bare
// description with its position, e.g. "expected value at line 1 column 1";
// callers put it into their own frame ("json: {}", "invalid params: {}").
Result<Json> parse(std::string_view text, ParseOptions options = {});

// The description of a value inside "invalid type: {}, expected {}" messages:
// "null", "boolean `true`", "integer `42`", "floating point `1.5`",
// "string \"x\"", "sequence", "map".
std::string describe_value(const Json& value);

}  // namespace json
}  // namespace quillet
