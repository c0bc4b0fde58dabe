// The page snapshot: the compact view of one tab that agents work from.
//
// Owns the records Snapshot, SnapshotMeta, SnapshotFrame, SnapshotElement,
// Rect, ElementRef and ElementRefKind, their two JSON forms and the reader of
// the page-side extraction result.
// - Text form (`serialize`): compact JSON appended straight to a buffer, keys in
//   field order; the Python host hands this out.
// - Value form (`serialize_value`): a Json value, so keys come out sorted at
//   every level when written; the C host and the tools use it.
// Both forms write an absent optional field as null, never leave it out, and
// neither can fail. `Snapshot::from_extract` fails only on a result that is not
// a string or does not parse; every other oddity falls back to defaults.
// The records are plain values; all functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/error.h"
#include "engine/viewport.h"
#include "json/json.h"

namespace quillet {

// The box of an element in CSS pixels, as the producing engine measures it.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  void serialize(std::string& out) const;
  Json serialize_value() const;

  bool operator==(const Rect&) const = default;
};

// The kinds of element reference; the numbers are part of the interface.
enum class ElementRefKind : std::uint8_t {
  Css = 0,
  Xpath = 1,
  Text = 2,
  Snapshot = 3,
  Role = 4,
};

// The capitalised variant name: "Css", "Xpath", "Text", "Snapshot", "Role".
std::string_view to_string(ElementRefKind kind);
// Appends the kind as a JSON string of its variant name.
void serialize(ElementRefKind kind, std::string& out);
Json serialize_value(ElementRefKind kind);

// One way of addressing an element: a selector, an XPath expression, a text to
// find, a snapshot letter or a role.
struct ElementRef {
  ElementRefKind kind = ElementRefKind::Css;
  std::string value;

  void serialize(std::string& out) const;
  Json serialize_value() const;
  // The form used inside messages: ElementRef { kind: Snapshot, value: "q" }.
  std::string debug() const;

  bool operator==(const ElementRef&) const = default;
};

// One listed element of a document.
struct SnapshotElement {
  // The snapshot letter, one Unicode code point; '?' when the producer gave none.
  char32_t id = U'?';
  std::string tag;
  std::optional<std::string> role;
  std::optional<std::string> text;
  std::optional<std::string> href;
  Rect rect;
  std::vector<ElementRef> refs;
  std::unordered_map<std::string, std::string> attrs;
  std::optional<std::string> value;
  std::optional<std::string> input_type;
  std::optional<bool> checked;
  std::optional<std::vector<std::string>> selectable_options;
  std::optional<std::string> selected_option;
  bool visible = true;

  // The id as UTF-8 text (one character).
  std::string id_text() const;
  // Whether the element has the role `wanted` (ASCII letters compared without
  // regard to case): its role attribute, or, without one, the role the
  // browser gives its tag (a <button> is a button, an <a href> a link, a
  // text field a textbox), as the accessibility tree names them.
  bool has_role(std::string_view wanted) const;

  // Text form: attrs pairs come in the map's own (unspecified) order.
  void serialize(std::string& out) const;
  Json serialize_value() const;
  // A deep copy; the record owns everything it holds.
  SnapshotElement clone() const { return *this; }

  // Reads one element of the extraction result; never fails, every missing or
  // mistyped field takes its default.
  static SnapshotElement from_extract(const Json& element);

  bool operator==(const SnapshotElement&) const = default;
};

struct SnapshotFrame {
  std::string url;
  std::string name;
  std::vector<SnapshotElement> interactive;
  std::optional<std::string> text;
  bool cross_origin = false;
  std::uint64_t total = 0;
  bool truncated = false;

  void serialize(std::string& out) const;
  Json serialize_value() const;

  bool operator==(const SnapshotFrame&) const = default;
};

// Counts and scroll figures of the top document.
struct SnapshotMeta {
  std::uint64_t total = 0;
  bool truncated = false;
  std::uint32_t viewport_h = 0;
  std::uint32_t scroll_h = 0;
  std::uint32_t scroll_y = 0;
  bool stale = false;

  void serialize(std::string& out) const;
  Json serialize_value() const;

  bool operator==(const SnapshotMeta&) const = default;
};

// What the extraction result yields; the caller adds title, URL, viewport and
// time to make a Snapshot.
struct SnapshotParts {
  std::vector<SnapshotElement> interactive;
  SnapshotMeta meta;
  std::vector<SnapshotFrame> frames;
};

struct Snapshot {
  std::string title;
  std::string url;
  Viewport viewport;
  std::vector<SnapshotElement> interactive;
  std::vector<SnapshotFrame> frames;
  std::uint64_t timestamp_ms = 0;
  SnapshotMeta meta;

  void serialize(std::string& out) const;
  Json serialize_value() const;

  // Reads the page-side extraction result: a JSON string holding the
  // extraction JSON. Fails with kind snapshot "extract returned non-string" or
  // "extract json: {reader error}".
  static Result<SnapshotParts> from_extract(const Json& result);

  bool operator==(const Snapshot&) const = default;
};

}  // namespace quillet
