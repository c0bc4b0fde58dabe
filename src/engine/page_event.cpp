/*
 * Gives console levels and event kinds their JSON names and builds an event's JSON object.
 * serialize_value writes the "type" name first, then std::visit picks the FieldWriter overload for
 * the alternative held, which adds its fields to the same object.
 */
#include "engine/page_event.h"

namespace quillet {

std::string_view to_string(ConsoleLevel level) {
  switch (level) {
    case ConsoleLevel::Log:
      return "log";
    case ConsoleLevel::Warning:
      return "warning";
    case ConsoleLevel::Error:
      return "error";
    case ConsoleLevel::Debug:
      return "debug";
    case ConsoleLevel::Info:
      return "info";
  }
  // Reached only by a value outside the enumerators, such as one cast from a larger integer; it
  // then reads as "log".
  return "log";
}

std::string_view to_string(PageEventKind kind) {
  switch (kind) {
    case PageEventKind::NavigationStarted:
      return "navigation_started";
    case PageEventKind::NavigationCompleted:
      return "navigation_completed";
    case PageEventKind::Loaded:
      return "loaded";
    case PageEventKind::TitleChanged:
      return "title_changed";
    case PageEventKind::DomChanged:
      return "dom_changed";
    case PageEventKind::Console:
      return "console";
    case PageEventKind::Request:
      return "request";
    case PageEventKind::Response:
      return "response";
    case PageEventKind::TabOpened:
      return "tab_opened";
    case PageEventKind::TabClosed:
      return "tab_closed";
    case PageEventKind::Download:
      return "download";
    case PageEventKind::Dialog:
      return "dialog";
    case PageEventKind::Error:
      return "error";
  }
  // The same fallback for kinds: a number past the last enumerator is named "error".
  return "error";
}

namespace {

// Adds a kind's own fields to the event object.
struct FieldWriter {
  // Refers to the caller's object, which must outlive the visit; the operators can be const
  // because they change that object and not the writer.
  Json& obj;

  void operator()(const PageEvent::NavigationStarted& e) const { obj["url"] = e.url; }
  void operator()(const PageEvent::NavigationCompleted& e) const {
    obj["url"] = e.url;
    obj["status"] = e.status;
  }
  void operator()(const PageEvent::Loaded& e) const { obj["url"] = e.url; }
  void operator()(const PageEvent::TitleChanged& e) const { obj["title"] = e.title; }
  // Empty but required: std::visit must be able to call the writer for every alternative of the
  // variant.
  void operator()(const PageEvent::DomChanged&) const {}
  void operator()(const PageEvent::Console& e) const {
    obj["level"] = std::string(to_string(e.level));
    obj["message"] = e.message;
  }
  void operator()(const PageEvent::Request& e) const {
    obj["url"] = e.url;
    obj["method"] = e.method;
  }
  void operator()(const PageEvent::Response& e) const {
    obj["url"] = e.url;
    obj["status"] = e.status;
  }
  void operator()(const PageEvent::TabOpened& e) const { obj["tab"] = e.tab; }
  void operator()(const PageEvent::TabClosed& e) const { obj["tab"] = e.tab; }
  void operator()(const PageEvent::Download& e) const { obj["url"] = e.url; }
  void operator()(const PageEvent::Dialog& e) const {
    obj["message"] = e.message;
    // The dialog's own kind has a key separate from "type"; a field written as "type" would
    // overwrite the event's name.
    obj["kind"] = e.kind;
  }
  void operator()(const PageEvent::Error& e) const { obj["message"] = e.message; }
};

}  // namespace

Json PageEvent::serialize_value() const {
  Json obj = Json::object();
  // kind() casts the variant's index, so the order of Data and of PageEventKind must agree:
  // Console, at index 5, gets "console". Reordering just one would put a wrong name on the fields.
  obj["type"] = std::string(to_string(kind()));
  std::visit(FieldWriter{obj}, data);
  return obj;
}

}  // namespace quillet
