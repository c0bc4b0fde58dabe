// Extraction tools: the page's (or one element's) text, its HTML, links,
// images and first table, the JSON value of a caller's script, a text search
// over the page and a CSS-selector query.
//
// Five tools hand one engine read through; extract_text with an element reads
// the text a fresh snapshot holds; search and find_elements fill a page script
// template, with every caller text entering as a JSON string literal, so no
// query or selector can change the script around it. Their evaluation errors
// are dropped ({"count": 0, ...: null}); the page returns at most the limit's
// worth of entries, cut to a fixed length each. Every other failure ends the
// call with its error unchanged. Handlers keep no state and may run on several
// threads at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error.h"
#include "json/json.h"
#include "tools/tool.h"

namespace quillet::extract {

// The extraction family, in catalogue order.
std::vector<Tool> tools();

Result<Json> extract_text(const ToolCtx& ctx);
Result<Json> extract_html(const ToolCtx& ctx);
Result<Json> extract_links(const ToolCtx& ctx);
Result<Json> extract_images(const ToolCtx& ctx);
Result<Json> extract_table(const ToolCtx& ctx);
Result<Json> extract_json(const ToolCtx& ctx);
Result<Json> search(const ToolCtx& ctx);
Result<Json> find_elements(const ToolCtx& ctx);

// The search script: text nodes under the body that contain `query` (or match
// it as a regular expression), at most `limit` snippets (one when it is 0).
std::string search_script(const std::string& query, bool regex, std::size_t limit);
// The element query script: at most `limit` matches of `selector`.
std::string find_elements_script(const std::string& selector, std::size_t limit);

}  // namespace quillet::extract
