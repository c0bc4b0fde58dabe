// Debug forms: how strings, JSON values and durations are written inside the
// system's messages ("got Number(5)", "string \"x\"", "timed out after 1.5s").
//
// - A string: between double quotes; a backslash before \ and "; tab, carriage
//   return, line feed and NUL as \t, \r, \n and \0; other non-printable
//   characters (controls, format characters, separators other than the blank,
//   unassigned and private-use code points, combining marks) as \u{hex}; all
//   other characters as their UTF-8 bytes. Bytes that are not UTF-8 are shown
//   as U+FFFD.
// - A JSON value: Null, Bool(true), Number(42), Number(2.0), String("x"),
//   Array [Number(1), Null], Object {"k": Number(5)} (members in key order).
// - A duration: "0ns", "999ns", "12µs", "250ms", "5s", "1.5s", "1.000001s":
//   the largest unit that holds a whole one, with the fraction's trailing zeros
//   removed.
// - Outside input quoted in a message (a tool name, a parameter value, a
//   selector) is clipped to kQuoteLimit bytes on a character boundary and
//   marked with an ellipsis, so a huge input never comes back whole inside an
//   error; quoted() and value() clip what they quote.
// All functions are pure and thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "json/json.h"

namespace quillet::debug {

// How much of one outside input a message quotes.
inline constexpr std::size_t kQuoteLimit = 1024;

// `s` itself when it fits in `limit` bytes; else its longest prefix of at most
// `limit` bytes that ends on a character boundary, followed by "…".
std::string clipped(std::string_view s, std::size_t limit = kQuoteLimit);

// The quoted, escaped debug form of a text (clipped first).
std::string quoted(std::string_view s);
// Appends the escaped characters of `s` without the surrounding quotes.
void append_escaped(std::string& out, std::string_view s);

// The debug form of a JSON value (clipped as a whole).
std::string value(const Json& v);
std::string value(const OrderedJson& v);

// The debug form of a duration; negative durations are written as zero.
std::string duration(std::chrono::nanoseconds d);

}  // namespace quillet::debug
