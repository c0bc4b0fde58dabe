// Page reads of the in-memory engine: snapshot, text, HTML, extraction, the
// XPath subset, the accessibility tree, and evaluate. Each reads one tab under
// its read lock and changes nothing.
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "engines/mock/evaluator.h"
#include "engines/mock/mock_engine.h"
#include "engines/mock/text_util.h"

namespace quillet {

namespace {

// Uses the wall clock, so values can go backwards when the system time is set. A time before 1970
// is negative and is clamped to 0, because casting -1 to unsigned would give 18446744073709551615.
std::uint64_t now_unix_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Null means the attribute is missing, as distinct from present and empty. The pointer leads into
// the element, so use it only while the tab's lock is held.
const std::string* find_attr(const mock::MockElement& element, const char* name) {
  auto it = element.attrs.find(name);
  return it == element.attrs.end() ? nullptr : &it->second;
}

}  // namespace

Result<Snapshot> MockEngine::snapshot(TabId id) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  // One lock covers every field, so title, address and elements describe the same moment.
  std::shared_lock lock(record->lock);
  Snapshot snap;
  snap.title = record->title;
  snap.url = record->url;
  snap.viewport = record->viewport;
  // Must start at "a", because resolve_element takes "a" as the first visible element. Another
  // start would make the letters in a snapshot point at the wrong elements.
  std::uint8_t counter = 'a';
  snap.interactive = mock::snapshot_element(record->elements, counter);
  snap.timestamp_ms = now_unix_ms();
  snap.meta.total = mock::visible_indices(record->elements).size();
  snap.meta.truncated = false;
  // The page is modelled as exactly one viewport tall: a viewport height of 600 reports a scroll
  // height of 600 and an offset of 0.
  snap.meta.viewport_h = record->viewport.height;
  snap.meta.scroll_h = record->viewport.height;
  snap.meta.scroll_y = 0;
  snap.meta.stale = false;
  return snap;
}

Result<std::string> MockEngine::page_text(TabId id) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::shared_lock lock(record->lock);
  std::string out = record->text;
  // Each part brings its own leading space. Page text "Hi", a button "Go" and an input holding "x"
  // give "Hi Go x". With an empty page text the result starts with a space.
  for (const mock::MockElement& e : record->elements) {
    if (!e.visible) continue;
    if (e.text) {
      out += ' ';
      out += *e.text;
    }
    if (e.value && !e.value->empty()) {
      out += ' ';
      out += *e.value;
    }
  }
  return out;
}

Result<std::string> MockEngine::page_html(TabId id) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::shared_lock lock(record->lock);
  std::string out = "<!doctype html><html><head><title>";
  out += record->title;
  out += "</title></head><body>";
  for (const mock::MockElement& e : record->elements) {
    if (!e.visible) continue;
    const std::string text = e.text.value_or("");
    if (e.tag == "a") {
      // A link without href is written with "#", so the attribute is present either way.
      out += "<a href=\"" + e.href.value_or("#") + "\">" + text + "</a>";
    } else if (e.tag == "img") {
      const std::string* src = find_attr(e, "src");
      out += "<img src=\"" + (src ? *src : std::string()) + "\"/>";
    } else if (e.tag == "input") {
      const std::string* placeholder = find_attr(e, "placeholder");
      // Missing parts get defaults: type "text", and an empty value and placeholder.
      out += "<input type=\"" + e.input_type.value_or("text") + "\" value=\"" +
             e.value.value_or("") + "\" placeholder=\"" +
             (placeholder ? *placeholder : std::string()) + "\"/>";
    } else if (e.tag == "button") {
      out += "<button>" + text + "</button>";
    } else if (e.tag == "select") {
      // Neither the options nor the selection appear in the HTML.
      out += "<select></select>";
    } else {
      out += "<" + e.tag + ">" + text + "</" + e.tag + ">";
    }
  }
  out += "</body></html>";
  return out;
}

Result<std::vector<Link>> MockEngine::extract_links(TabId id) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::shared_lock lock(record->lock);
  std::vector<Link> out;
  for (auto& [href, text] : mock::link_entries(record->elements)) {
    out.push_back(Link{std::move(href), std::move(text)});
  }
  return out;
}

Result<std::vector<Image>> MockEngine::extract_images(TabId id) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::shared_lock lock(record->lock);
  return mock::image_entry(record->elements);
}

Result<std::vector<std::vector<std::string>>> MockEngine::extract_table(TabId id) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::shared_lock lock(record->lock);
  // The table is copied into the result before the lock is released, so the caller's rows are
  // independent of later changes.
  return record->table;
}

Result<Json> MockEngine::evaluate_xpath(TabId id, const std::string& expression) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::shared_lock lock(record->lock);
  std::string_view expr = mock::trim_unicode_space(expression);
  constexpr std::string_view kCount = "count(";
  // substr clamps its length, so an expression shorter than the prefix simply compares unequal.
  if (expr.substr(0, kCount.size()) == kCount) {
    // "count(//a)" leaves "//a)", then "//a", then "a". Every trailing bracket is removed, so a
    // missing or doubled one makes no difference.
    std::string_view name = expr.substr(kCount.size());
    while (!name.empty() && name.back() == ')') name.remove_suffix(1);
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    std::uint64_t count = 0;
    for (const mock::MockElement& e : record->elements) {
      // Hidden elements are not counted. A name that matches nothing yields 0, not an error.
      if (e.visible && e.tag == name) ++count;
    }
    return Json(count);
  }
  while (!expr.empty() && expr.front() == '/') expr.remove_prefix(1);
  // Matches keep the order of the element list, and no match gives an empty array.
  Json out = Json::array();
  for (const mock::MockElement& e : record->elements) {
    if (auto match = mock::xpath_text_match(expr, e)) out.push_back(std::move(*match));
  }
  return out;
}

Result<Json> MockEngine::accessibility_tree(TabId id) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::shared_lock lock(record->lock);
  std::vector<Json> nodes = mock::ax_node(record->elements);
  Json out = Json::object();
  // The count must be taken before the next line moves the nodes away.
  out["count"] = static_cast<std::uint64_t>(nodes.size());
  out["tree"] = Json(std::move(nodes));
  return out;
}

Result<Json> MockEngine::evaluate(TabId id, const std::string& expression) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::shared_lock lock(record->lock);
  mock::EvalPage page;
  page.title = record->title;
  page.url = record->url;
  page.text = record->text;
  page.viewport_width = record->viewport.width;
  page.viewport_height = record->viewport.height;
  const std::vector<mock::MockElement>& elements = record->elements;
  // The callback refers to the tab's own list instead of a copy. That holds because the evaluation
  // finishes while the lock is still held, so page must not be kept beyond this call.
  page.element_json = [&elements](std::string_view tag, std::string_view filter) {
    return mock::element_json(tag, filter, elements);
  };
  return mock::evaluate_expression(expression, page);
}

}  // namespace quillet
