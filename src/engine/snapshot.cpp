/*
 * Turns the page-side extraction result into plain records and writes records out as JSON text or
 * as Json values. Reading starts in `Snapshot::from_extract`, which parses the string and passes
 * the element lists through `elements_of` to `SnapshotElement::from_extract`; the typed member
 * helpers turn missing or mistyped members into defaults, so a failure can come only from the
 * outer string or its parse. Writing follows the nesting of the records: `serialize` appends to
 * one shared buffer, while `serialize_value` assembles a tree from the values of its children. The
 * two forms are spelled out separately, so a new field has to be added to both.
 */
#include "engine/snapshot.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "json/debug.h"
#include "json/utf8.h"

namespace quillet {

namespace {

// Appends `"name":`; every member but the first is preceded by a comma.
void append_key(std::string& out, std::string_view name, bool first = false) {
  if (!first) out += ',';
  json::append_string(out, name);
  out += ':';
}

void append_bool(std::string& out, bool b) { out += b ? "true" : "false"; }

// Absent and empty stay distinct: no text is written as null, an empty text as a quoted empty
// string.
void append_opt_string(std::string& out, const std::optional<std::string>& s) {
  if (s) {
    json::append_string(out, *s);
  } else {
    out += "null";
  }
}

// Both branches are spelled as Json because a string and nullptr have no common type for the
// conditional operator.
Json opt_string_value(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

// T needs a `serialize(std::string&)` that appends one complete JSON value; the commas between
// items are added here, so an item must not write its own.
template <class T>
void append_list(std::string& out, const std::vector<T>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    items[i].serialize(out);
  }
  out += ']';
}

template <class T>
Json list_value(const std::vector<T>& items) {
  // Starting from an explicit array keeps an empty list an array in the output instead of null.
  Json arr = Json::array();
  for (const auto& item : items) arr.push_back(item.serialize_value());
  return arr;
}

// The surrogates D800 to DFFF lie inside the numeric range but are halves of UTF-16 pairs, which
// UTF-8 may not encode, so they are ruled out beside values above 10FFFF.
bool valid_code_point(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// UTF-8 of one code point; a value that is no Unicode scalar becomes U+FFFD so
// the written text stays valid UTF-8.
std::string utf8_of(char32_t c) {
  if (!valid_code_point(c)) c = 0xFFFD;
  std::string s;
  append_utf8(s, c);
  return s;
}

// The first code point of a non-empty text. Texts from the JSON reader are
// valid UTF-8; a malformed lead sequence from elsewhere reads as U+FFFD.
char32_t first_code_point(std::string_view s) { return decode_utf8(s, 0).cp; }

// Member lookup that misses for anything but an object holding the key.
const Json* member(const Json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  // The pointer leads into `v` itself, so it is good only while `v` lives unchanged.
  return it == v.end() ? nullptr : &*it;
}

// Nothing is converted: a number, a null or an object under the key reads as absent, the same as a
// missing key.
std::optional<std::string> string_member(const Json& v, const char* key) {
  const Json* m = member(v, key);
  if (m && m->is_string()) return m->get<std::string>();
  return std::nullopt;
}

// Strict as well: 1 or "true" is not taken for a boolean and reads as absent, which lets callers
// pick their own default with value_or.
std::optional<bool> bool_member(const Json& v, const char* key) {
  const Json* m = member(v, key);
  if (m && m->is_boolean()) return m->get<bool>();
  return std::nullopt;
}

// A JSON number as a double (integers converted), else 0.
double number_member(const Json& v, const char* key) {
  const Json* m = member(v, key);
  if (!m || !m->is_number()) return 0;
  // Unsigned is tested before signed so that a value above the signed 64-bit range is fetched
  // through a type that can hold it.
  if (m->is_number_unsigned()) return static_cast<double>(m->get<std::uint64_t>());
  if (m->is_number_integer()) return static_cast<double>(m->get<std::int64_t>());
  return m->get<double>();
}

// A non-negative JSON integer, else 0.
std::uint64_t unsigned_member(const Json& v, const char* key) {
  const Json* m = member(v, key);
  if (!m) return 0;
  if (m->is_number_unsigned()) return m->get<std::uint64_t>();
  if (m->is_number_integer()) {
    // A value may be stored as signed, so its sign is checked before the cast; -5 gives 0 here
    // rather than wrapping to a huge count.
    const auto i = m->get<std::int64_t>();
    return i >= 0 ? static_cast<std::uint64_t>(i) : 0;
  }
  return 0;
}

// Keeps the low 32 bits and does not clamp: 4294967297 (2^32 + 1) gives 1. Negative numbers have
// already become 0 in `unsigned_member`.
std::uint32_t low32_member(const Json& v, const char* key) {
  return static_cast<std::uint32_t>(unsigned_member(v, key) & 0xFFFFFFFFu);
}

// Accepts the raw result of `member`, so a null pointer or a value that is no array gives an empty
// list. An item that is no object still yields an element made of defaults, which keeps the output
// as long as the input.
std::vector<SnapshotElement> elements_of(const Json* list) {
  std::vector<SnapshotElement> out;
  if (!list || !list->is_array()) return out;
  out.reserve(list->size());
  for (const auto& item : *list) out.push_back(SnapshotElement::from_extract(item));
  return out;
}

}  // namespace

// ---- Rect -----------------------------------------------------------------

void Rect::serialize(std::string& out) const {
  out += '{';
  append_key(out, "x", true);
  json::append_number(out, x);
  append_key(out, "y");
  json::append_number(out, y);
  append_key(out, "width");
  json::append_number(out, width);
  append_key(out, "height");
  json::append_number(out, height);
  out += '}';
}

Json Rect::serialize_value() const {
  Json v = Json::object();
  v["x"] = x;
  v["y"] = y;
  v["width"] = width;
  v["height"] = height;
  return v;
}

// ---- ElementRef -------------------------------------------------------------

std::string_view to_string(ElementRefKind kind) {
  switch (kind) {
    case ElementRefKind::Css:
      return "Css";
    case ElementRefKind::Xpath:
      return "Xpath";
    case ElementRefKind::Text:
      return "Text";
    case ElementRefKind::Snapshot:
      return "Snapshot";
    case ElementRefKind::Role:
      return "Role";
  }
  // Reached only by a number outside the enumerators, cast into the enum. The switch has no
  // default label, so compilers can warn when a new kind lacks a case.
  return "Css";
}

void serialize(ElementRefKind kind, std::string& out) { json::append_string(out, to_string(kind)); }

Json serialize_value(ElementRefKind kind) { return Json(std::string(to_string(kind))); }

void ElementRef::serialize(std::string& out) const {
  out += '{';
  append_key(out, "kind", true);
  // The namespace is spelled out because inside this member the plain name finds
  // ElementRef::serialize, which hides the free function. The same holds for `serialize_value`
  // below.
  quillet::serialize(kind, out);
  append_key(out, "value");
  json::append_string(out, value);
  out += '}';
}

Json ElementRef::serialize_value() const {
  Json v = Json::object();
  v["kind"] = quillet::serialize_value(kind);
  v["value"] = value;
  return v;
}

std::string ElementRef::debug() const {
  std::string out = "ElementRef { kind: ";
  out += to_string(kind);
  out += ", value: ";
  out += debug::quoted(value);
  out += " }";
  return out;
}

// ---- SnapshotElement --------------------------------------------------------

std::string SnapshotElement::id_text() const { return utf8_of(id); }

namespace {

// Folds A to Z only, independent of the locale; other bytes, including those of non-ASCII
// characters, have to match exactly.
bool ascii_same(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  // The size test comes first for safety of the access too: this form of std::equal takes no end
  // for `b` and would read past it if `b` were shorter.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// The role the browser gives a listed element without a role attribute.
std::string_view implicit_role(const SnapshotElement& el) {
  if (ascii_same(el.tag, "button")) return "button";
  // An anchor without href is no link; the empty result stands for no role, as `has_role` expects.
  if (ascii_same(el.tag, "a")) return el.href ? "link" : "";
  if (ascii_same(el.tag, "textarea")) return "textbox";
  if (ascii_same(el.tag, "select")) return "combobox";
  if (!ascii_same(el.tag, "input")) return "";
  // An input without a type is a text field in HTML, so it goes on to match as "text".
  const std::string_view type = el.input_type ? std::string_view(*el.input_type) : "text";
  for (std::string_view same : {"checkbox", "radio"}) {
    // The returned view outlives the loop because it refers to a string literal, not to the
    // element's own text.
    if (ascii_same(type, same)) return same;
  }
  for (std::string_view press : {"button", "submit", "reset", "image"}) {
    if (ascii_same(type, press)) return "button";
  }
  if (ascii_same(type, "search")) return "searchbox";
  if (ascii_same(type, "number")) return "spinbutton";
  if (ascii_same(type, "range")) return "slider";
  for (std::string_view text : {"text", "email", "tel", "url", "password", ""}) {
    if (ascii_same(type, text)) return "textbox";
  }
  // Input types not listed above, such as "file" or "hidden", have no role here.
  return "";
}

}  // namespace

bool SnapshotElement::has_role(std::string_view wanted) const {
  // An explicit role replaces the implicit one entirely: a button with role "tab" matches "tab"
  // and no longer "button".
  if (role) return ascii_same(*role, wanted);
  const std::string_view implicit = implicit_role(*this);
  // The emptiness test keeps an element without an implicit role from matching an empty `wanted`.
  return !implicit.empty() && ascii_same(implicit, wanted);
}

void SnapshotElement::serialize(std::string& out) const {
  out += '{';
  append_key(out, "id", true);
  json::append_string(out, id_text());
  append_key(out, "tag");
  json::append_string(out, tag);
  append_key(out, "role");
  append_opt_string(out, role);
  append_key(out, "text");
  append_opt_string(out, text);
  append_key(out, "href");
  append_opt_string(out, href);
  append_key(out, "rect");
  rect.serialize(out);
  append_key(out, "refs");
  append_list(out, refs);
  append_key(out, "attrs");
  out += '{';
  // An unordered_map offers no index to test, so a flag marks the pair that takes no comma.
  bool first = true;
  for (const auto& [k, v] : attrs) {
    append_key(out, k, first);
    first = false;
    json::append_string(out, v);
  }
  out += '}';
  append_key(out, "value");
  append_opt_string(out, value);
  append_key(out, "input_type");
  append_opt_string(out, input_type);
  append_key(out, "checked");
  // Three outcomes are kept apart: true, false, and null for an element that reports no checked
  // state.
  if (checked) {
    append_bool(out, *checked);
  } else {
    out += "null";
  }
  append_key(out, "selectable_options");
  // An engaged but empty list would be written as [], unlike an absent one; `from_extract` never
  // produces the former.
  if (selectable_options) {
    out += '[';
    for (std::size_t i = 0; i < selectable_options->size(); ++i) {
      if (i) out += ',';
      json::append_string(out, (*selectable_options)[i]);
    }
    out += ']';
  } else {
    out += "null";
  }
  append_key(out, "selected_option");
  append_opt_string(out, selected_option);
  append_key(out, "visible");
  append_bool(out, visible);
  out += '}';
}

Json SnapshotElement::serialize_value() const {
  Json v = Json::object();
  v["id"] = id_text();
  v["tag"] = tag;
  v["role"] = opt_string_value(role);
  v["text"] = opt_string_value(text);
  v["href"] = opt_string_value(href);
  v["rect"] = rect.serialize_value();
  v["refs"] = list_value(refs);
  Json a = Json::object();
  for (const auto& [k, val] : attrs) a[k] = val;
  v["attrs"] = std::move(a);
  v["value"] = opt_string_value(value);
  v["input_type"] = opt_string_value(input_type);
  v["checked"] = checked ? Json(*checked) : Json(nullptr);
  if (selectable_options) {
    Json opts = Json::array();
    for (const auto& o : *selectable_options) opts.push_back(o);
    v["selectable_options"] = std::move(opts);
  } else {
    v["selectable_options"] = nullptr;
  }
  v["selected_option"] = opt_string_value(selected_option);
  v["visible"] = visible;
  return v;
}

SnapshotElement SnapshotElement::from_extract(const Json& element) {
  SnapshotElement e;
  // A missing or empty id leaves the default '?'. Of a longer text only the first code point
  // counts, so "ab" gives 'a'.
  if (auto id = string_member(element, "id"); id && !id->empty()) e.id = first_code_point(*id);

  // Members are defaulted one by one: {"x": 8, "y": "3"} gives x 8 and y 0, with width and height
  // 0.
  if (const Json* r = member(element, "rect"); r && r->is_object()) {
    e.rect.x = number_member(*r, "x");
    e.rect.y = number_member(*r, "y");
    e.rect.width = number_member(*r, "width");
    e.rect.height = number_member(*r, "height");
  }

  // Only these keys reach `attrs`, and only when they hold text; an empty text is still recorded,
  // since presence is what counts.
  for (const char* key : {"name", "placeholder", "aria_label"}) {
    if (auto s = string_member(element, key)) e.attrs.emplace(key, std::move(*s));
  }
  // Recorded only when true, so a missing "disabled" entry covers both false and not reported.
  if (const Json* d = member(element, "disabled"); d && d->is_boolean() && d->get<bool>()) {
    e.attrs.emplace("disabled", "true");
  }

  e.tag = string_member(element, "tag").value_or(std::string());
  e.role = string_member(element, "role");
  e.text = string_member(element, "text");
  e.href = string_member(element, "href");
  e.value = string_member(element, "value");
  e.input_type = string_member(element, "input_type");
  e.checked = bool_member(element, "checked");
  // The values a select offers are what select_option needs; a list without
  // any text reads as none, as the in-memory engine lists them.
  if (const Json* list = member(element, "selectable_options"); list && list->is_array()) {
    std::vector<std::string> options;
    // Entries that are not text are dropped and the rest close up: ["a", null, "b"] becomes "a",
    // "b". A position in this list therefore need not be the position in the extracted one.
    for (const auto& option : *list) {
      if (option.is_string()) options.push_back(option.get<std::string>());
    }
    if (!options.empty()) e.selectable_options = std::move(options);
  }
  e.selected_option = string_member(element, "selected_option");
  // An element counts as visible unless the extraction says false outright.
  e.visible = bool_member(element, "visible").value_or(true);
  // Has to follow the reading of the id, because the reference carries that letter as its value;
  // an element without an id gets a reference to "?".
  e.refs.push_back(ElementRef{ElementRefKind::Snapshot, e.id_text()});
  return e;
}

// ---- SnapshotFrame ------------------------------------------------------------

void SnapshotFrame::serialize(std::string& out) const {
  out += '{';
  append_key(out, "url", true);
  json::append_string(out, url);
  append_key(out, "name");
  json::append_string(out, name);
  append_key(out, "interactive");
  append_list(out, interactive);
  append_key(out, "text");
  // `Snapshot::from_extract` does not fill the frame's text, so this is null unless a caller sets
  // it.
  append_opt_string(out, text);
  append_key(out, "cross_origin");
  append_bool(out, cross_origin);
  append_key(out, "total");
  out += std::to_string(total);
  append_key(out, "truncated");
  append_bool(out, truncated);
  out += '}';
}

Json SnapshotFrame::serialize_value() const {
  Json v = Json::object();
  v["url"] = url;
  v["name"] = name;
  v["interactive"] = list_value(interactive);
  v["text"] = opt_string_value(text);
  v["cross_origin"] = cross_origin;
  v["total"] = total;
  v["truncated"] = truncated;
  return v;
}

// ---- SnapshotMeta -------------------------------------------------------------

void SnapshotMeta::serialize(std::string& out) const {
  out += '{';
  append_key(out, "total", true);
  out += std::to_string(total);
  append_key(out, "truncated");
  append_bool(out, truncated);
  append_key(out, "viewport_h");
  out += std::to_string(viewport_h);
  append_key(out, "scroll_h");
  out += std::to_string(scroll_h);
  append_key(out, "scroll_y");
  out += std::to_string(scroll_y);
  append_key(out, "stale");
  append_bool(out, stale);
  out += '}';
}

Json SnapshotMeta::serialize_value() const {
  Json v = Json::object();
  v["total"] = total;
  v["truncated"] = truncated;
  v["viewport_h"] = viewport_h;
  v["scroll_h"] = scroll_h;
  v["scroll_y"] = scroll_y;
  v["stale"] = stale;
  return v;
}

// ---- Snapshot -------------------------------------------------------------------

void Snapshot::serialize(std::string& out) const {
  out += '{';
  append_key(out, "title", true);
  json::append_string(out, title);
  append_key(out, "url");
  json::append_string(out, url);
  append_key(out, "viewport");
  // Nested records append a complete value to the same buffer, so such a call has to come directly
  // after its key.
  viewport.serialize(out);
  append_key(out, "interactive");
  append_list(out, interactive);
  append_key(out, "frames");
  append_list(out, frames);
  append_key(out, "timestamp_ms");
  out += std::to_string(timestamp_ms);
  append_key(out, "meta");
  meta.serialize(out);
  out += '}';
}

Json Snapshot::serialize_value() const {
  Json v = Json::object();
  v["title"] = title;
  v["url"] = url;
  v["viewport"] = viewport.serialize_value();
  v["interactive"] = list_value(interactive);
  v["frames"] = list_value(frames);
  v["timestamp_ms"] = timestamp_ms;
  v["meta"] = meta.serialize_value();
  return v;
}

Result<SnapshotParts> Snapshot::from_extract(const Json& result) {
  if (!result.is_string()) return err(ErrorKind::Snapshot, "extract returned non-string");
  // The result is JSON text wrapped in a JSON string, hence this second parse. The type check
  // above is what allows taking the string by reference, without a copy.
  auto parsed = json::parse(result.get_ref<const std::string&>());
  if (!parsed.ok()) return err(ErrorKind::Snapshot, "extract json: " + parsed.error().message);
  // The pointers from `member` below lead into `parsed`, which has to stay alive until the end;
  // the records hold copies, so `parts` can outlive it.
  const Json& root = *parsed;

  SnapshotParts parts;
  const Json* elements = member(root, "elements");
  // Two shapes are accepted: an object with "elements", or a bare array of elements, for which
  // `member` misses and the root itself is the list. An object without "elements" gives an empty
  // list.
  parts.interactive = elements_of(elements ? elements : &root);

  static const Json kEmptyObject = Json::object();
  const Json* meta = member(root, "meta");
  // Both operands are existing const objects, so the reference binds without copying the meta, and
  // the member helpers need no null check.
  const Json& m = meta ? *meta : kEmptyObject;
  // Totals are taken as reported and not counted from the list: two elements without a meta give a
  // total of 0.
  parts.meta.total = unsigned_member(m, "total");
  parts.meta.truncated = bool_member(m, "truncated").value_or(false);
  parts.meta.viewport_h = low32_member(m, "viewport_h");
  parts.meta.scroll_h = low32_member(m, "scroll_h");
  parts.meta.scroll_y = low32_member(m, "scroll_y");
  // Set here regardless of the input; a "stale" member in the extraction is not read.
  parts.meta.stale = false;

  if (const Json* frames = member(root, "frames"); frames && frames->is_array()) {
    parts.frames.reserve(frames->size());
    // Each item yields a frame, even one that is no object, which ends up with empty texts and no
    // elements.
    for (const auto& item : *frames) {
      SnapshotFrame f;
      f.interactive = elements_of(member(item, "elements"));
      const Json* fm = member(item, "meta");
      const Json& fmeta = fm ? *fm : kEmptyObject;
      f.total = unsigned_member(fmeta, "total");
      f.truncated = bool_member(fmeta, "truncated").value_or(false);
      f.url = string_member(item, "url").value_or(std::string());
      f.name = string_member(item, "name").value_or(std::string());
      f.cross_origin = bool_member(item, "cross_origin").value_or(false);
      parts.frames.push_back(std::move(f));
    }
  }
  return parts;
}

}  // namespace quillet
