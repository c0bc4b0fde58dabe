/*
 * Writes input events as JSON by appending to a string the caller owns. An event becomes an object
 * with one member, named after its variant, whose value holds that variant's fields. The enum,
 * modifier and touch point writers each append one complete JSON value, so the variant writers can
 * place them directly after a key.
 */
#include "engine/input_event.h"

#include "json/json.h"

namespace quillet {

namespace {

void append_bool(std::string& out, bool b) { out += b ? "true" : "false"; }

// Appends `"name":` for the next member; `first` is false for all but the first.
void append_key(std::string& out, std::string_view name, bool first = false) {
  // The comma goes before a key, not after a value, so nothing has to be removed at the end of an
  // object. Exactly the first key of each object must pass true: "x" then "y" gives "x":…,"y":….
  if (!first) out += ',';
  json::append_string(out, name);
  out += ':';
}

}  // namespace

std::string_view to_string(MouseAction action) {
  switch (action) {
    case MouseAction::Move:
      return "Move";
    case MouseAction::Down:
      return "Down";
    case MouseAction::Up:
      return "Up";
    case MouseAction::Click:
      return "Click";
    case MouseAction::DoubleClick:
      return "DoubleClick";
  }
  // Reached only by a value that matches no enumerator, such as one cast from a number; the other
  // to_string overloads end in a fallback in the same way.
  return "Move";
}

std::string_view to_string(MouseButton button) {
  switch (button) {
    case MouseButton::None:
      return "None";
    case MouseButton::Left:
      return "Left";
    case MouseButton::Middle:
      return "Middle";
    case MouseButton::Right:
      return "Right";
  }
  return "None";
}

std::string_view to_string(KeyAction action) {
  switch (action) {
    case KeyAction::Down:
      return "Down";
    case KeyAction::Up:
      return "Up";
    case KeyAction::Press:
      return "Press";
  }
  return "Down";
}

std::string_view to_string(TouchKind kind) {
  switch (kind) {
    case TouchKind::Start:
      return "Start";
    case TouchKind::Move:
      return "Move";
    case TouchKind::End:
      return "End";
    case TouchKind::Cancel:
      return "Cancel";
    case TouchKind::Swipe:
      return "Swipe";
  }
  return "Start";
}

// These overloads write the name as a quoted JSON string, so the spellings in to_string are also
// the serialized format.
void serialize(MouseAction action, std::string& out) {
  json::append_string(out, to_string(action));
}
void serialize(MouseButton button, std::string& out) {
  json::append_string(out, to_string(button));
}
void serialize(KeyAction action, std::string& out) { json::append_string(out, to_string(action)); }
void serialize(TouchKind kind, std::string& out) { json::append_string(out, to_string(kind)); }

void Modifiers::serialize(std::string& out) const {
  out += '{';
  append_key(out, "alt", true);
  append_bool(out, alt);
  append_key(out, "ctrl");
  append_bool(out, ctrl);
  append_key(out, "shift");
  append_bool(out, shift);
  append_key(out, "meta");
  append_bool(out, meta);
  out += '}';
}

void TouchPoint::serialize(std::string& out) const {
  out += '{';
  append_key(out, "id", true);
  out += std::to_string(id);
  append_key(out, "x");
  json::append_number(out, x);
  append_key(out, "y");
  json::append_number(out, y);
  out += '}';
}

namespace {

// Writes only the members of the active alternative; the surrounding braces come from
// InputEvent::serialize. It holds a reference to the output string, so it must not outlive that
// string.
struct VariantWriter {
  std::string& out;

  void operator()(const InputEvent::Mouse& e) const {
    append_key(out, "kind", true);
    serialize(e.kind, out);
    append_key(out, "x");
    json::append_number(out, e.x);
    append_key(out, "y");
    json::append_number(out, e.y);
    append_key(out, "button");
    serialize(e.button, out);
    append_key(out, "modifiers");
    e.modifiers.serialize(out);
    append_key(out, "click_count");
    // The cast fixes which std::to_string overload is used, so the count is written as plain
    // decimal digits.
    out += std::to_string(static_cast<unsigned>(e.click_count));
  }
  void operator()(const InputEvent::Touch& e) const {
    append_key(out, "kind", true);
    serialize(e.kind, out);
    append_key(out, "points");
    out += '[';
    for (std::size_t i = 0; i < e.points.size(); ++i) {
      // No comma before the first point; an empty list comes out as [].
      if (i) out += ',';
      e.points[i].serialize(out);
    }
    out += ']';
    append_key(out, "dx");
    json::append_number(out, e.dx);
    append_key(out, "dy");
    json::append_number(out, e.dy);
  }
  void operator()(const InputEvent::Key& e) const {
    append_key(out, "kind", true);
    serialize(e.kind, out);
    append_key(out, "key");
    json::append_string(out, e.key);
    append_key(out, "code");
    json::append_string(out, e.code);
    append_key(out, "modifiers");
    e.modifiers.serialize(out);
    append_key(out, "text");
    json::append_string(out, e.text);
  }
  void operator()(const InputEvent::Wheel& e) const {
    // A wheel event has no "kind" member, so here "x" is the first key and carries the flag.
    append_key(out, "x", true);
    json::append_number(out, e.x);
    append_key(out, "y");
    json::append_number(out, e.y);
    append_key(out, "delta_x");
    json::append_number(out, e.delta_x);
    append_key(out, "delta_y");
    json::append_number(out, e.delta_y);
  }
};

}  // namespace

std::string_view InputEvent::variant_name() const {
  static constexpr std::string_view kNames[] = {"Mouse", "Touch", "Key", "Wheel"};
  // The variant's index picks the name, so the table must follow the order of data's alternatives:
  // index 3 gives "Wheel". Reordering one without the other would label events wrongly.
  return kNames[data.index()];
}

void InputEvent::serialize(std::string& out) const {
  out += '{';
  append_key(out, variant_name(), true);
  out += '{';
  std::visit(VariantWriter{out}, data);
  // Closes the inner object of fields and then the outer one, as in {"Key":{"kind":"Down",…}}.
  out += "}}";
}

}  // namespace quillet
