/*
 * Builds fixed demo pages as lists of element records and answers queries over such lists.
 * page_for_url picks a builder by words in the URL; the builder chains the with_ methods on fresh
 * elements and gives each its rectangle through placed. The queries walk a list in page order and
 * return new records, positions or JSON. The only state carried between calls is the snapshot
 * counter, which the caller owns.
 */
#include "engines/mock/pages.h"

#include <string>

namespace quillet::mock {

// The && builders change the element in place and move it into the result, so a chain costs moves,
// not copies. A named element needs std::move and is left moved-from.
MockElement MockElement::with_attr(std::string name, std::string attr_value) && {
  attrs[std::move(name)] = std::move(attr_value);
  return std::move(*this);
}

MockElement MockElement::with_href(std::string target) && {
  href = std::move(target);
  return std::move(*this);
}

MockElement MockElement::with_role(std::string element_role) && {
  role = std::move(element_role);
  return std::move(*this);
}

MockElement MockElement::with_text(std::string element_text) && {
  text = std::move(element_text);
  return std::move(*this);
}

MockElement MockElement::with_input_type(std::string type) && {
  input_type = std::move(type);
  // The present empty value makes element_json write a "value" key for this element. A value set
  // earlier in the chain is lost.
  value = std::string();
  return std::move(*this);
}

namespace {

MockElement placed(MockElement element, double x, double y, double w, double h) {
  element.x = x;
  element.y = y;
  element.width = w;
  element.height = h;
  return element;
}

std::string demo_url(std::string_view path) {
  std::string url(kDemoHost);
  url += path;
  return url;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // The range test does not depend on the locale and leaves UTF-8 bytes above 0x7F unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Null means the attribute is absent; an empty value gives a pointer to an empty string. The
// pointer refers into element.attrs, so it must not outlive that entry.
const std::string* attr(const MockElement& element, const std::string& name) {
  auto it = element.attrs.find(name);
  return it == element.attrs.end() ? nullptr : &it->second;
}

bool has_checked_state(const MockElement& element) {
  return element.input_type == "checkbox" || element.input_type == "radio";
}

// ax_node falls back to this when e.role is unset. On the login page the select becomes "combobox"
// and the password input "textbox"; an unlisted tag such as "p" is its own role.
std::string role_for_tag(const MockElement& element) {
  const std::string& tag = element.tag;
  if (tag == "a") return "link";
  if (tag == "h1" || tag == "h2" || tag == "h3") return "heading";
  if (tag == "img") return "img";
  if (tag == "button") return "button";
  if (tag == "select") return "combobox";
  if (tag == "textarea") return "textbox";
  if (tag == "input") {
    if (element.input_type == "checkbox") return "checkbox";
    if (element.input_type == "radio") return "radio";
    return "textbox";
  }
  return tag;
}

}  // namespace

DemoPage login_page() {
  DemoPage page;
  page.title = "Login";
  page.text = "Sign in\n\n\n\nSubmit\nRegister\n";
  // Built as a named object because options and selected have no with_ method.
  MockElement select("select");
  select.options = {"free", "pro", "team"};
  select.selected = "free";
  // List order fixes the snapshot ids: counting from 'a', the heading is a, the username field b
  // and the link g.
  page.elements = {
      placed(MockElement("h1").with_role("heading").with_text("Sign in"), 0, 0, 200, 40),
      placed(MockElement("input")
                 .with_input_type("text")
                 .with_attr("placeholder", "Username")
                 .with_attr("name", "username"),
             0, 50, 200, 30),
      placed(MockElement("input")
                 .with_input_type("password")
                 .with_attr("placeholder", "Password")
                 .with_attr("name", "password"),
             0, 90, 200, 30),
      placed(MockElement("input").with_input_type("checkbox").with_attr("name", "remember"), 0, 130,
             20, 20),
      placed(std::move(select), 0, 160, 150, 30),
      placed(MockElement("button").with_role("button").with_text("Submit"), 0, 200, 100, 30),
      placed(
          MockElement("a").with_role("link").with_text("Register").with_href(demo_url("/register")),
          0, 240, 80, 30),
  };
  return page;
}

DemoPage search_page() {
  DemoPage page;
  page.title = "Search";
  page.text = "Result 1\nResult 2\nResult 3\n";
  page.table = {{"rank", "title"}, {"1", "r1"}, {"2", "r2"}, {"3", "r3"}};
  page.elements = {
      placed(MockElement("input")
                 .with_input_type("text")
                 .with_attr("placeholder", "Query")
                 .with_attr("name", "q"),
             0, 0, 300, 30),
      placed(MockElement("button").with_role("button").with_text("Search"), 310, 0, 80, 30),
  };
  for (int i = 1; i <= 3; ++i) {
    std::string n = std::to_string(i);
    // Rows are 30 high and 40 apart: i = 1 gives y = 50, i = 3 gives y = 130. The query box ends
    // at y = 30, so no point hits two elements.
    page.elements.push_back(placed(
        MockElement("a").with_role("link").with_text("Result " + n).with_href(demo_url("/r" + n)),
        0, 10 + 40.0 * i, 200, 30));
  }
  return page;
}

DemoPage welcome_page() {
  DemoPage page;
  page.title = "Example Page";
  page.text =
      "Welcome to Quillet\nThis is a demo page rendered by the in-memory engine.\nLearn more\n"
      "Click me\n";
  page.table = {{"Name", "Value"}, {"alpha", "1"}, {"beta", "2"}};
  page.elements = {
      placed(MockElement("h1").with_role("heading").with_text("Welcome to Quillet"), 0, 0, 300, 40),
      placed(MockElement("p").with_text("This is a demo page rendered by the in-memory engine."), 0,
             50, 500, 40),
      placed(
          MockElement("a").with_role("link").with_text("Learn more").with_href(demo_url("/about")),
          0, 100, 100, 30),
      placed(MockElement("button").with_role("button").with_text("Click me"), 0, 140, 100, 30),
      placed(MockElement("input").with_input_type("text").with_attr("placeholder", "Search..."), 0,
             180, 200, 30),
      placed(MockElement("img").with_attr("src", demo_url("/logo.png")).with_attr("alt", "logo"), 0,
             220, 50, 50),
  };
  return page;
}

DemoPage page_for_url(std::string_view url) {
  std::string lower = ascii_lower(url);
  // These are substring tests on the whole URL, and their order decides: with both "login" and
  // "search" the login page wins, and "Research" shows the search page. An empty URL falls through
  // to the welcome page.
  if (lower.find("login") != std::string::npos) return login_page();
  if (lower.find("search") != std::string::npos || lower.find("google") != std::string::npos) {
    return search_page();
  }
  return welcome_page();
}

std::vector<SnapshotElement> snapshot_element(const std::vector<MockElement>& elements,
                                              std::uint8_t& counter) {
  std::vector<SnapshotElement> out;
  for (const MockElement& e : elements) {
    if (!e.visible) continue;
    std::uint8_t c = counter;
    // The sum is an int, so the cast turns 255 + 1 into 0. The caller's counter ends one past the
    // last id given, and another call continues from there.
    counter = static_cast<std::uint8_t>(c + 1);
    SnapshotElement s;
    s.id = static_cast<char32_t>(c);
    s.refs.push_back(ElementRef{ElementRefKind::Snapshot, s.id_text()});
    if (const std::string* id = attr(e, "id")) {
      s.refs.push_back(ElementRef{ElementRefKind::Css, "#" + *id});
    }
    if (e.text) s.refs.push_back(ElementRef{ElementRefKind::Text, *e.text});
    s.refs.push_back(ElementRef{ElementRefKind::Xpath, "//" + e.tag});
    s.tag = e.tag;
    s.role = e.role;
    s.text = e.text;
    s.href = e.href;
    s.value = e.value;
    s.input_type = e.input_type;
    s.rect = Rect{e.x, e.y, e.width, e.height};
    s.attrs = e.attrs;
    // For other elements s.checked keeps its initial value, whatever e.checked holds.
    if (has_checked_state(e)) s.checked = e.checked;
    if (!e.options.empty()) s.selectable_options = e.options;
    s.selected_option = e.selected;
    s.visible = e.visible;
    out.push_back(std::move(s));
  }
  return out;
}

// Must skip by the same test as snapshot_element, or ids point to the wrong elements. With element
// 0 hidden and 1 and 2 visible the result is {1, 2}, so the first snapshot entry is element 1.
std::vector<std::size_t> visible_indices(const std::vector<MockElement>& elements) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].visible) out.push_back(i);
  }
  return out;
}

std::vector<std::size_t> element_at(const std::vector<MockElement>& elements, double x, double y) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const MockElement& e = elements[i];
    // An element at x = 0 with width 200 is hit at both x = 0 and x = 200. Elements that touch or
    // overlap there are all returned.
    if (e.visible && e.x <= x && x <= e.x + e.width && e.y <= y && y <= e.y + e.height) {
      out.push_back(i);
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> link_entries(
    const std::vector<MockElement>& elements) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const MockElement& e : elements) {
    if (e.tag == "a" && e.visible && e.href) out.emplace_back(*e.href, e.text.value_or(""));
  }
  return out;
}

std::vector<Image> image_entry(const std::vector<MockElement>& elements) {
  std::vector<Image> out;
  for (const MockElement& e : elements) {
    if (e.tag != "img" || !e.visible) continue;
    Image image;
    if (const std::string* src = attr(e, "src")) image.src = *src;
    if (const std::string* alt = attr(e, "alt")) image.alt = *alt;
    out.push_back(std::move(image));
  }
  return out;
}

// nullopt means the tag differs, which stays distinct from a match without text. The visible flag
// is not looked at here.
std::optional<Json> xpath_text_match(std::string_view name, const MockElement& element) {
  if (element.tag != name) return std::nullopt;
  return Json(element.text.value_or(""));
}

bool attribute_test(std::string_view filter, const MockElement& element) {
  if (filter.empty()) return true;
  std::size_t start = filter.find_first_not_of('@');
  // A filter made only of '@' yields npos, and substr(npos) would throw, so the name becomes empty
  // instead.
  std::string_view rest =
      start == std::string_view::npos ? std::string_view() : filter.substr(start);
  // Without '=' find gives npos and substr takes the whole rest. "@name='q'" tests only that name
  // is present; the value is ignored.
  std::string name(rest.substr(0, rest.find('=')));
  return element.attrs.find(name) != element.attrs.end();
}

std::vector<Json> element_json(std::string_view tag, std::string_view filter,
                               const std::vector<MockElement>& elements) {
  std::vector<Json> out;
  for (const MockElement& e : elements) {
    if (!e.visible || e.tag != tag || !attribute_test(filter, e)) continue;
    Json obj = Json::object();
    obj["tag"] = e.tag;
    if (e.text) obj["text"] = *e.text;
    if (e.href) obj["href"] = *e.href;
    if (e.value) obj["value"] = *e.value;
    if (const std::string* src = attr(e, "src")) obj["src"] = *src;
    if (const std::string* alt = attr(e, "alt")) obj["alt"] = *alt;
    out.push_back(std::move(obj));
  }
  return out;
}

std::vector<Json> ax_node(const std::vector<MockElement>& elements) {
  std::vector<Json> out;
  for (const MockElement& e : elements) {
    if (!e.visible) continue;
    Json props = Json::object();
    // Both props keys are always written: null stands for no such state, while an unchecked
    // checkbox gives false.
    props["checked"] = has_checked_state(e) ? Json(e.checked) : Json(nullptr);
    props["selected"] = e.selected ? Json(*e.selected) : Json(nullptr);
    Json node = Json::object();
    node["role"] = e.role ? *e.role : role_for_tag(e);
    node["name"] = e.text.value_or("");
    node["value"] = e.value.value_or("");
    node["props"] = std::move(props);
    out.push_back(std::move(node));
  }
  return out;
}

}  // namespace quillet::mock
