// Text helpers of the in-memory engine's reference and XPath handling.
// Pure and thread-safe.
#pragma once

#include <string_view>

namespace quillet::mock {

// `s` without the Unicode white space (the White_Space property: tab to
// carriage return, blank, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000) at either end. Bytes that are not UTF-8
// are never white space.
std::string_view trim_unicode_space(std::string_view s);

}  // namespace quillet::mock
