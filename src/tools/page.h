// Page inspection tools: captures of the tab or of one element, the page's
// title, URL and text, recorded facts about one snapshot element, five small
// page scripts (focus, selection, metadata, scroll position, timing), scrolling
// to a position and the accessibility tree with a fallback built from the
// snapshot.
//
// Every handler picks its tab first; element tools resolve their element in
// one fresh snapshot and never ask the page again. Errors of the page-script
// evaluations (and of set_scroll_position's) are dropped in favour of fixed
// fallback values; a failing accessibility tree falls back to the snapshot.
// Every other failure ends the call with its error unchanged. The element crop
// reads only inside the capture's buffer: a capture shorter than its stated
// size is refused rather than read past. Handlers keep no state and may run on
// several threads at once.
#pragma once

#include <string>
#include <vector>

#include "engine/error.h"
#include "engine/images.h"
#include "engine/snapshot.h"
#include "json/json.h"
#include "tools/tool.h"

namespace quillet::page {

// The page family, in catalogue order.
std::vector<Tool> tools();

Result<Json> screenshot(const ToolCtx& ctx);
Result<Json> screenshot_element(const ToolCtx& ctx);
Result<Json> get_page_title(const ToolCtx& ctx);
Result<Json> get_current_url(const ToolCtx& ctx);
Result<Json> get_page_text(const ToolCtx& ctx);
Result<Json> get_element_info(const ToolCtx& ctx);
Result<Json> get_element_text(const ToolCtx& ctx);
Result<Json> get_attributes(const ToolCtx& ctx);
Result<Json> is_visible(const ToolCtx& ctx);
Result<Json> is_enabled(const ToolCtx& ctx);
Result<Json> get_focused_element(const ToolCtx& ctx);
Result<Json> get_selected_text(const ToolCtx& ctx);
Result<Json> get_page_meta(const ToolCtx& ctx);
Result<Json> get_scroll_position(const ToolCtx& ctx);
Result<Json> set_scroll_position(const ToolCtx& ctx);
Result<Json> get_performance_metrics(const ToolCtx& ctx);
Result<Json> get_accessibility_tree(const ToolCtx& ctx);

// The crop of `capture` to `rect` (pixel coordinates of the capture, no scale
// applied): {"base64", "format": "rgba", "height", "width"}. An element that
// starts outside the capture gives the empty crop of width and height 0.
// Kind view when the capture's buffer is shorter than width × height × 4.
Result<Json> crop_json(const RgbaImage& capture, const Rect& rect);

// An element's visible state, no "disabled" attribute, and an "aria-disabled"
// other than exactly "true".
bool enabled(const SnapshotElement& element);

// The accessibility node of the snapshot fallback: {"checked", "href", "id",
// "input_type", "role" (the tag when the element has none), "selected", "tag",
// "text", "visible"}.
Json fallback_node(const SnapshotElement& element);

// The shortest decimal that reads back to `value`, in plain notation, a whole
// number without fraction: 0, 400, 12.5, -3.
std::string plain_number(double value);

}  // namespace quillet::page
