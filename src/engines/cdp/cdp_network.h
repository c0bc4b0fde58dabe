// The pure rules behind request blocking, interception and authentication of
// the DevTools engine: the browser's URL wildcard match, the paused-request
// record built from a "Fetch.requestPaused" event, and the list helpers of the
// network operations (cdp_network.cpp). No state, no locking; safe
// from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace quillet::cdp_network {

// Whether `url` matches a "Fetch.enable" URL pattern as the browser reads one:
// "*" stands for any run of characters (none included), "?" for one character
// (a whole UTF-8 sequence) or none, a backslash takes the next character
// literally; every other character matches itself, case-sensitively.
bool url_pattern_matches(std::string_view pattern, std::string_view url);

// Whether any of `patterns` matches `url`.
bool any_pattern_matches(const std::vector<std::string>& patterns, std::string_view url);

// The first `limit` characters (Unicode scalar values) of a UTF-8 text; the
// cut never splits a character's byte sequence.
std::string first_scalars(std::string_view text, std::size_t limit);

// The longest "post_data" a paused-request record keeps, in characters.
inline constexpr std::size_t kMaxPostDataScalars = 2048;

// The paused-request record of a "Fetch.requestPaused" event's parameters:
// {"request_id", "url", "method", "resource_type"} (texts, empty when missing
// or not texts) and, when the request carries a text "postData", "post_data"
// holding its first kMaxPostDataScalars characters.
Json paused_request_record(const Json& params);

// The "Fetch.enable" pattern list: one {"urlPattern": p} per pattern, in order.
Json fetch_patterns(const std::vector<std::string>& patterns);

// Removes every record whose "request_id" is a text equal to `request_id`;
// records without a text "request_id" stay. Answers whether one was removed.
bool remove_paused_request(std::vector<Json>& records, const std::string& request_id);

}  // namespace quillet::cdp_network
