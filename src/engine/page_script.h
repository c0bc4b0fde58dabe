// Filling the placeholders of a page script. The scripts themselves are the
// .js files under src/, embedded at build time and declared, one constant per
// file, in the generated "page_scripts.h" (src/engines/cdp/extract.js is
// quillet::scripts::engines_cdp_extract).
//
// A placeholder is a name in capitals between double underscores (__LETTER__).
// The caller hands each value as script text: a text goes in as its JSON
// literal (json::quoted), a number or truth value as written. Pure and
// thread-safe.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace quillet::scripts {

// `script` with each placeholder __NAME__ named in `values` replaced by its
// text, in one pass: an inserted text is never read as a placeholder. Other
// double underscores (window.__zqFind) stay as they are.
std::string fill(std::string_view script,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace quillet::scripts
