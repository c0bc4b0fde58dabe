#include "tools/page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "engine/page_script.h"
#include "json/base64.h"
#include "json/debug.h"
#include "page_scripts.h"

namespace quillet::page {
namespace {

using tools::param_schema;
using tools::table;

// The captures need the engine's extended features.
constexpr Capability kExtendedOnly[] = {Capability::Extended};

// The element that holds the focus, followed into open shadow roots and
// same-origin frames: the document's own names only the component or the
// frame that holds it, however far the keys move the focus inside.
std::string focused_script() {
  return "(()=>{" + std::string(scripts::engines_cdp_deep_focus) +
         "const e=focused();if(!e)return null;return {tag:e.tagName,id:e.id||null,"
         "text:(e.innerText||'').trim().slice(0,100)};})()";
}
constexpr std::string_view kScrollScript =
    "({x: window.scrollX||0, y: window.scrollY||0, height: "
    "document.documentElement.scrollHeight||0})";

template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json one(std::string_view key, Json value) {
  Json out = Json::object();
  out[std::string(key)] = std::move(value);
  return out;
}

// Truncation toward zero that saturates at the type's ends; NaN gives 0.
std::int64_t trunc_sat(double d) {
  if (std::isnan(d)) return 0;
  constexpr double kTop = 9223372036854775808.0;  // 2^63
  if (d >= kTop) return std::numeric_limits<std::int64_t>::max();
  if (d < -kTop) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// A left or top edge: below 0 (and NaN) starts at 0.
std::int64_t edge(double d) { return trunc_sat(std::isnan(d) || d < 0.0 ? 0.0 : d); }

Json image_json(const std::uint8_t* data, std::size_t size, std::string format, std::uint32_t width,
                std::uint32_t height) {
  Json out = Json::object();
  out["base64"] = base64::encode(data, size);
  out["format"] = std::move(format);
  out["height"] = height;
  out["width"] = width;
  return out;
}

// The script's value under `key`, or `fallback` when the engine could not run
// the script; a page it could not read fails.
Result<Json> script_value(const ToolCtx& ctx, std::string_view script, std::string_view key,
                          Json fallback) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::optional<Json> value,
                           tools::read_page(ctx.engine(), tab, std::string(script)));
  return one(key, value ? std::move(*value) : std::move(fallback));
}

// Resolves the element on the target tab.
Result<SnapshotElement> element_of(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  return ctx.resolve_element(tab);
}

Json attrs_json(const SnapshotElement& element) {
  Json attrs = Json::object();
  for (const auto& [name, value] : element.attrs) attrs[name] = value;
  return attrs;
}

// Every attribute of the element that carries the snapshot letter, read from
// the live page: a snapshot records only the few attributes it needs, and an
// icon button's title or a field's data-* attributes are often all that names
// it. The letter is looked for in the top document, its open shadow roots and
// its same-origin frames, as the snapshot listed them; the letter attribute
// itself is the snapshot's, not the page's (element_attributes.js). Where the
// engine cannot run the script (the in-memory engine) or the element is gone,
// the attributes the snapshot recorded.
Json live_attrs_json(const ToolCtx& ctx, TabId tab, const SnapshotElement& element) {
  Result<Json> read =
      ctx.engine().evaluate(tab, scripts::fill(scripts::tools_element_attributes,
                                               {{"LETTER", json::quoted(element.id_text())}}));
  // The answer comes wrapped: an exception's answer is an object as well.
  const Json* found =
      read.ok() && read->is_object() && read->contains("attrs") ? &(*read)["attrs"] : nullptr;
  if (!found || !found->is_object()) return attrs_json(element);
  Json attrs = Json::object();
  for (const auto& [name, value] : found->items()) {
    if (value.is_string()) attrs[name] = value;
  }
  return attrs;
}

// The answer of a one-fact element tool: the element resolved on the target
// tab gives `fact`, answered under `key` beside the element's id.
template <class Fact>
Result<Json> element_fact(const ToolCtx& ctx, std::string_view key, Fact&& fact) {
  QUILLET_ASSIGN_OR_RETURN(SnapshotElement el, element_of(ctx));
  Json out = one(key, Json(fact(el)));
  out["id"] = el.id_text();
  return out;
}

}  // namespace

std::vector<Tool> tools() {
  const Json optional_id = table({{"id", param_schema("string", {{"required", false}})}});
  return {
      Tool{.params = table(
               {{"format", param_schema("string", {{"default", "rgba"},
                                                   {"enum", Json::array({"rgba", "png", "jpeg"})},
                                                   {"required", false}})}}),
           .name = "screenshot",
           .description =
               "Capture the active tab. 'format' controls the returned image encoding: 'rgba' "
               "(default, lossless raw RGBA base64), 'png' (lossless PNG bytes), or 'jpeg' "
               "(smaller, lossy, ~80 quality). png/jpeg are smaller over the wire and cheaper for "
               "the agent to consume.",
           .example = R"({"format": "jpeg"})",
           .handler = screenshot,
           .requirements = kExtendedOnly},
      Tool{.params = optional_id,
           .name = "screenshot_element",
           .description = "Capture a screenshot cropped to one element (by 'id' or 'ref'). Returns "
                          "base64 RGBA.",
           .example = R"({"id": "c"})",
           .handler = screenshot_element,
           .requirements = kExtendedOnly},
      Tool{.params = Json::object(),
           .name = "get_page_title",
           .description = "Return the current page title.",
           .example = "{}",
           .handler = get_page_title,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "get_current_url",
           .description = "Return the current page URL.",
           .example = "{}",
           .handler = get_current_url,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "get_page_text",
           .description = "Return the visible text of the whole page.",
           .example = "{}",
           .handler = get_page_text,
           .requirements = {}},
      Tool{.params = optional_id,
           .name = "get_element_info",
           .description =
               "Return detailed info about one element (by 'id' or 'ref'): tag, role, text, rect, "
               "attrs, value...",
           .example = R"({"id": "a"})",
           .handler = get_element_info,
           .requirements = {}},
      Tool{.params = optional_id,
           .name = "get_element_text",
           .description = "Return the visible text of one element (by 'id' or 'ref').",
           .example = R"({"id": "c"})",
           .handler = get_element_text,
           .requirements = {}},
      Tool{.params = optional_id,
           .name = "get_attributes",
           .description = "Return the attributes of one element (by 'id' or 'ref').",
           .example = R"({"id": "a"})",
           .handler = get_attributes,
           .requirements = {}},
      Tool{.params = optional_id,
           .name = "is_visible",
           .description = "Check whether an element (by 'id' or 'ref') is visible.",
           .example = R"({"id": "a"})",
           .handler = is_visible,
           .requirements = {}},
      Tool{
          .params = optional_id,
          .name = "is_enabled",
          .description = "Check whether an element (by 'id' or 'ref') is visible and not disabled.",
          .example = R"({"id": "a"})",
          .handler = is_enabled,
          .requirements = {}},
      Tool{.params = Json::object(),
           .name = "get_focused_element",
           .description = "Return the currently focused element (tag, id, text).",
           .example = "{}",
           .handler = get_focused_element,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "get_selected_text",
           .description = "Return the text currently selected on the page.",
           .example = "{}",
           .handler = get_selected_text,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "get_page_meta",
           .description = "Return page metadata: title, description, keywords, canonical, og tags.",
           .example = "{}",
           .handler = get_page_meta,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "get_scroll_position",
           .description = "Return current scroll position and document height.",
           .example = "{}",
           .handler = get_scroll_position,
           .requirements = {}},
      Tool{.params = table({{"x", param_schema("number", {{"default", 0}})},
                            {"y", param_schema("number", {{"default", 0}})}}),
           .name = "set_scroll_position",
           .description = "Scroll to absolute (x, y).",
           .example = R"({"y": 400})",
           .handler = set_scroll_position,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "get_performance_metrics",
           .description =
               "Return performance timing metrics (navigationStart, domContentLoaded, load, etc.).",
           .example = "{}",
           .handler = get_performance_metrics,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "get_accessibility_tree",
           .description =
               "Return an accessibility tree of the page (role/name/state), the LLM-native "
               "perception "
               "format. Falls back to interactive elements when the engine lacks AX support.",
           .example = "{}",
           .handler = get_accessibility_tree,
           .requirements = {}},
  };
}

// --- Captures ----------------------------------------------------------------------

Result<Json> screenshot(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::string> given, ctx.opt<std::string>("format"));
  std::string format = given.value_or("rgba");
  // Refused before anything is captured; the engine's own wording.
  if (format != "rgba" && format != "png" && format != "jpeg") {
    return err(ErrorKind::InvalidArgument,
               "unsupported capture format '" + debug::clipped(format) + "' (png|jpeg)");
  }
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  Engine& engine = ctx.engine();
  if (format == "rgba") {
    QUILLET_ASSIGN_OR_RETURN(RgbaImage image, engine.capture_rgba(tab));
    return image_json(image.rgba.data(), image.rgba.size(), std::move(format), image.width,
                      image.height);
  }
  // png and jpeg are the engine's to produce (or to answer unsupported).
  QUILLET_ASSIGN_OR_RETURN(EncodedImage image, engine.capture_encoded(tab, format));
  return image_json(image.bytes.data(), image.bytes.size(), std::move(format), image.width,
                    image.height);
}

Result<Json> crop_json(const RgbaImage& capture, const Rect& rect) {
  const std::int64_t width = capture.width;
  const std::int64_t height = capture.height;
  const std::int64_t x0 = edge(rect.x);
  const std::int64_t y0 = edge(rect.y);
  if (x0 >= width || y0 >= height) return image_json(nullptr, 0, "rgba", 0, 0);
  // From here width and height are at least 1. Compared by division, so a
  // huge stated size cannot overflow the product.
  const std::size_t row_bytes = capture.rgba.size() / 4 / static_cast<std::size_t>(width);
  if (row_bytes < static_cast<std::size_t>(height)) {
    return err(ErrorKind::View, "capture of " + std::to_string(width) + "x" +
                                    std::to_string(height) + " holds only " +
                                    std::to_string(capture.rgba.size()) + " bytes");
  }
  // A rect that starts left of or above the capture shows only the part past
  // that edge: the crop ends where the rect does, not a whole width further.
  const auto length = [](double start, double size) -> std::int64_t {
    const std::int64_t whole = trunc_sat(size);
    if (whole <= 0) return 0;
    return start < 0 ? whole + trunc_sat(start) : whole;
  };
  const std::int64_t w =
      std::max<std::int64_t>(std::min(width - x0, length(rect.x, rect.width)), 0);
  const std::int64_t h =
      std::max<std::int64_t>(std::min(height - y0, length(rect.y, rect.height)), 0);
  const auto stride = static_cast<std::size_t>(width) * 4;
  const auto span = static_cast<std::size_t>(w) * 4;
  std::vector<std::uint8_t> crop;
  crop.reserve(span * static_cast<std::size_t>(h));
  for (std::int64_t k = 0; k < h; ++k) {
    const std::uint8_t* row = capture.rgba.data() + static_cast<std::size_t>(y0 + k) * stride +
                              static_cast<std::size_t>(x0) * 4;
    crop.insert(crop.end(), row, row + span);
  }
  return image_json(crop.data(), crop.size(), "rgba", static_cast<std::uint32_t>(w),
                    static_cast<std::uint32_t>(h));
}

Result<Json> screenshot_element(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(SnapshotElement element, ctx.resolve_element(tab));
  // An element below the fold would be cut from a capture of the viewport,
  // or left out whole (an empty image): the page brings it into view first
  // and names its box there. An engine whose page cannot be asked keeps the
  // snapshot's rectangle.
  Rect rect = element.rect;
  std::optional<double> view_width;
  static const std::string box_script =
      scripts::fill(scripts::tools_element_box, {{"FRAME_OFFSET", scripts::engines_cdp_frame_offset}});
  auto box = ctx.engine().evaluate(tab, tools::element_script(box_script, element.id_text()));
  if (box.ok() && box->is_object()) {
    const auto number = [&](const char* key) -> std::optional<double> {
      auto it = box->find(key);
      if (it == box->end() || !it->is_number()) return std::nullopt;
      return it->get<double>();
    };
    const auto x = number("x"), y = number("y"), w = number("width"), h = number("height");
    if (x && y && w && h) rect = Rect{*x, *y, *w, *h};
    view_width = number("view_width");
  }
  QUILLET_ASSIGN_OR_RETURN(RgbaImage capture, ctx.engine().capture_rgba(tab));
  // A page shown at a device scale factor other than 1 is captured in device
  // pixels, and its box in page pixels would crop another part of it.
  if (view_width && *view_width >= 1) {
    const double scale = static_cast<double>(capture.width) / *view_width;
    if (std::isfinite(scale) && scale > 0 && std::abs(scale - 1) > 0.01) {
      rect = Rect{rect.x * scale, rect.y * scale, rect.width * scale, rect.height * scale};
    }
  }
  return crop_json(capture, rect);
}

// --- Page reads --------------------------------------------------------------------

Result<Json> get_page_title(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string title, ctx.engine().title(tab));
  return one("title", std::move(title));
}

Result<Json> get_current_url(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string url, ctx.engine().url(tab));
  return one("url", std::move(url));
}

Result<Json> get_page_text(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string text, ctx.engine().page_text(tab));
  return one("text", std::move(text));
}

// --- Element facts -----------------------------------------------------------------

Result<Json> get_element_info(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(SnapshotElement el, ctx.resolve_element(tab));
  Json refs = Json::array();
  for (const ElementRef& ref : el.refs) refs.push_back(ref.serialize_value());
  Json out = Json::object();
  out["attrs"] = live_attrs_json(ctx, tab, el);
  out["checked"] = or_null(el.checked);
  out["href"] = or_null(el.href);
  out["id"] = el.id_text();
  out["input_type"] = or_null(el.input_type);
  out["options"] = or_null(el.selectable_options);
  out["rect"] = el.rect.serialize_value();
  out["refs"] = std::move(refs);
  out["role"] = or_null(el.role);
  out["selected"] = or_null(el.selected_option);
  out["tag"] = el.tag;
  out["text"] = or_null(el.text);
  out["value"] = or_null(el.value);
  out["visible"] = el.visible;
  return out;
}

Result<Json> get_element_text(const ToolCtx& ctx) {
  return element_fact(ctx, "text", [](const SnapshotElement& el) { return el.text.value_or(""); });
}

Result<Json> get_attributes(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(SnapshotElement el, ctx.resolve_element(tab));
  Json out = one("attrs", live_attrs_json(ctx, tab, el));
  out["id"] = el.id_text();
  return out;
}

Result<Json> is_visible(const ToolCtx& ctx) {
  return element_fact(ctx, "visible", [](const SnapshotElement& el) { return el.visible; });
}

bool enabled(const SnapshotElement& element) {
  if (!element.visible) return false;
  if (element.attrs.contains("disabled")) return false;
  const auto aria = element.attrs.find("aria-disabled");
  return aria == element.attrs.end() || aria->second != "true";
}

Result<Json> is_enabled(const ToolCtx& ctx) { return element_fact(ctx, "enabled", enabled); }

// --- Page scripts ------------------------------------------------------------------

Result<Json> get_focused_element(const ToolCtx& ctx) {
  static const std::string script = focused_script();
  return script_value(ctx, script, "focused", nullptr);
}

Result<Json> get_selected_text(const ToolCtx& ctx) {
  static const std::string script = scripts::fill(
      scripts::tools_selected_text, {{"DEEP_FOCUS", scripts::engines_cdp_deep_focus}});
  QUILLET_ASSIGN_OR_RETURN(Json out, script_value(ctx, script, "text", ""));
  if (!out["text"].is_string()) out["text"] = "";
  return out;
}

Result<Json> get_page_meta(const ToolCtx& ctx) {
  return script_value(ctx, scripts::tools_page_meta, "meta", nullptr);
}

Result<Json> get_scroll_position(const ToolCtx& ctx) {
  return script_value(ctx, kScrollScript, "scroll", nullptr);
}

Result<Json> get_performance_metrics(const ToolCtx& ctx) {
  return script_value(ctx, scripts::tools_page_timing, "metrics", nullptr);
}

std::string plain_number(double value) {
  // Fixed notation of the shortest round trip; the widest double (about 1e308,
  // or the smallest subnormal with its 324 fraction digits) fits.
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

Result<Json> set_scroll_position(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::optional<double> x, ctx.opt<double>("x"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<double> y, ctx.opt<double>("y"));
  const double to_x = x.value_or(0.0);
  const double to_y = y.value_or(0.0);
  // The answer echoes the position asked for (the page may clamp it); a
  // scroll that never reached the page (a dialog open, a page that does not
  // answer) is not answered as done. At once, also where the page asks for
  // smooth scrolling: the browser would glide there for most of a second
  // before answering.
  QUILLET_TRY(ctx.engine().evaluate(tab, "window.scrollTo({left:" + plain_number(to_x) +
                                             ",top:" + plain_number(to_y) +
                                             ",behavior:'instant'})"));
  Json out = one("ok", true);
  out["x"] = to_x;
  out["y"] = to_y;
  return out;
}

// --- Accessibility -------------------------------------------------------------------

Json fallback_node(const SnapshotElement& element) {
  Json node = Json::object();
  node["checked"] = or_null(element.checked);
  node["href"] = or_null(element.href);
  node["id"] = element.id_text();
  node["input_type"] = or_null(element.input_type);
  node["role"] = element.role.value_or(element.tag);
  node["selected"] = or_null(element.selected_option);
  node["tag"] = element.tag;
  node["text"] = or_null(element.text);
  node["visible"] = element.visible;
  return node;
}

Result<Json> get_accessibility_tree(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  Engine& engine = ctx.engine();
  Result<Json> tree = engine.accessibility_tree(tab);
  if (tree.ok()) return std::move(tree).value();
  // A page that cannot be read gives no snapshot either: its own error says why.
  if (engine.page_unreadable(tab)) return std::move(tree).error();
  QUILLET_ASSIGN_OR_RETURN(Snapshot snap, engine.snapshot(tab));
  // A page too busy to answer the snapshot either (still building the tree
  // the browser gave up on) would read as a page without elements.
  if (snap.meta.stale) return std::move(tree).error();
  Json nodes = Json::array();
  for (const SnapshotElement& element : snap.interactive) nodes.push_back(fallback_node(element));
  Json out = Json::object();
  out["count"] = static_cast<std::uint64_t>(nodes.size());
  out["fallback"] = true;
  out["tree"] = std::move(nodes);
  return out;
}

}  // namespace quillet::page
