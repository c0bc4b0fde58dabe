// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks), as binary
// payloads travel between the browser, the kernel and hosts.
//
// Decoding is strict: the length must be a multiple of four, padding is
// required and may only end the text, the unused bits of the last character
// must be zero, and no white space or other character is accepted. Bad input
// answers an error of kind invalid_argument; it never yields partial data.
// All functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error.h"

namespace quillet::base64 {

std::string encode(const std::uint8_t* data, std::size_t size);
std::string encode(std::string_view bytes);
// Appends the encoding to `out`, so that a large payload is written once, in place.
void encode_append(std::string& out, const std::uint8_t* data, std::size_t size);

Result<std::vector<std::uint8_t>> decode(std::string_view text);

// The six-bit value of one alphabet character; -1 for any other byte.
int sextet(unsigned char c);

}  // namespace quillet::base64
