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
// All functions are pure and thread-safe.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "json/json.h"

namespace quillet::debug {

// Whether a debug form shows the character as it is rather than as an escape:
// false for the non-printable characters listed above (controls, format
// characters, separators other than the blank, surrogates, unassigned and
// private-use code points, combining marks). The replay script's Python
// literals escape the same set.
bool printable(char32_t c);

// The quoted, escaped debug form of a text.
std::string quoted(std::string_view s);
// Appends the escaped characters of `s` without the surrounding quotes.
void append_escaped(std::string& out, std::string_view s);

// The debug form of a JSON value.
std::string value(const Json& v);
std::string value(const OrderedJson& v);

// The debug form of a duration; negative durations are written as zero.
std::string duration(std::chrono::nanoseconds d);

}  // namespace quillet::debug
