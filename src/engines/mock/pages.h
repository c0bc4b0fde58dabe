// The in-memory engine's demo pages and the per-element queries over them.
//
// Every tab of the in-memory engine shows one of three built-in pages (login,
// search, welcome), chosen by its URL. This module owns the element record
// `MockElement`, the page description `DemoPage`, the three page builders,
// the page choice, and the small pure queries the engine runs over a tab's
// element list: snapshot entries with their letters, visible positions, the
// hit test, link and image entries, the text-by-tag filter of the XPath
// subset, element objects with their attribute test, and accessibility nodes.
//
// Nothing here fails and nothing here keeps state: every builder call makes
// new records. No locks are taken; the engine calls the queries while it holds
// the tab's lock, so each sees one consistent element list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/records.h"
#include "engine/snapshot.h"
#include "json/json.h"

namespace quillet::mock {

// Absolute links and images of the demo pages live on this host. It holds
// none of the words that choose a page, so following them shows the welcome
// page.
inline constexpr std::string_view kDemoHost = "https://example.com";

// One element of a demo page.
struct MockElement {
  std::string tag;
  std::vector<std::string> options;  // option values of a select element
  std::vector<std::string> files;    // paths set by upload_files
  std::optional<std::string> role;
  std::optional<std::string> text;
  std::optional<std::string> href;
  std::optional<std::string> value;
  std::optional<std::string> input_type;
  std::optional<std::string> selected;
  std::unordered_map<std::string, std::string> attrs;
  double x = 0;
  double y = 0;
  double width = 100;
  double height = 30;
  bool checked = false;
  bool visible = true;

  MockElement() = default;
  explicit MockElement(std::string tag_name) : tag(std::move(tag_name)) {}

  // Builders, chained on a fresh element: MockElement("a").with_href(...).
  // An attribute of the same name gets the new value.
  MockElement with_attr(std::string name, std::string attr_value) &&;
  MockElement with_href(std::string target) &&;
  MockElement with_role(std::string element_role) &&;
  MockElement with_text(std::string element_text) &&;
  // Sets the input type and a present empty value, replacing any value.
  MockElement with_input_type(std::string type) &&;

  bool operator==(const MockElement&) const = default;
};

// One demo page: its elements in page order, title, body text and the rows
// of its one table (header first; empty when the page has none).
struct DemoPage {
  std::vector<MockElement> elements;
  std::string title;
  std::string text;
  std::vector<std::vector<std::string>> table;
};

DemoPage login_page();
DemoPage search_page();
DemoPage welcome_page();

// The page a URL shows: "login" anywhere in the ASCII-lower-cased URL gives
// the login page, else "search" or "google" the search page, else welcome.
DemoPage page_for_url(std::string_view url);

// The snapshot entries of the visible elements in page order. `counter` is the
// code of the next letter (the snapshot starts it at 'a'); it advances once per
// entry and wraps at 256.
std::vector<SnapshotElement> snapshot_element(const std::vector<MockElement>& elements,
                                              std::uint8_t& counter);

// Positions of the visible elements; snapshot letter 'a' + n is the n-th.
std::vector<std::size_t> visible_indices(const std::vector<MockElement>& elements);

// Positions of the visible elements whose rectangle holds the point, edges
// included, in page order. A NaN coordinate hits nothing.
std::vector<std::size_t> element_at(const std::vector<MockElement>& elements, double x, double y);

// (href, text) of every visible "a" element that has an href.
std::vector<std::pair<std::string, std::string>> link_entries(
    const std::vector<MockElement>& elements);

// An Image (src, alt; no size) for every visible "img" element.
std::vector<Image> image_entry(const std::vector<MockElement>& elements);

// The element's text (or "") as a JSON string when its tag equals `name`.
std::optional<Json> xpath_text_match(std::string_view name, const MockElement& element);

// Whether the element has the attribute that `filter` names ("@name",
// "name=...", "name"); the empty filter passes everything.
bool attribute_test(std::string_view filter, const MockElement& element);

// Objects (alt, href, src, tag, text, value; strings, absent keys left out)
// of the visible elements whose tag equals `tag` and that pass `filter`.
std::vector<Json> element_json(std::string_view tag, std::string_view filter,
                               const std::vector<MockElement>& elements);

// One accessibility node (name, props, role, value) per visible element.
std::vector<Json> ax_node(const std::vector<MockElement>& elements);

}  // namespace quillet::mock
