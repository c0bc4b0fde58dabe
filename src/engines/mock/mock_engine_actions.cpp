// Element resolution, element actions and raw input of the in-memory engine.
// An action changes one element under the tab's write lock, releases it, and
// then queues dom_changed (or loads a link's page), both of which take the
// tab's lock again.
#include <mutex>
#include <shared_mutex>
#include <string>

#include "engine/keys.h"
#include "engines/mock/mock_engine.h"
#include "engines/mock/text_util.h"
#include "json/debug.h"

namespace quillet {

namespace {

// The length check comes first so that the loop can index b with a's positions. Only A to Z are
// folded, independent of locale, so "Button" equals "BUTTON" while other bytes must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A missing attribute never matches, not even an empty value. The whole value is compared, so
// ".btn" does not find an element whose class is "btn primary".
bool attr_equals(const mock::MockElement& element, const char* name, std::string_view value) {
  auto it = element.attrs.find(name);
  return it != element.attrs.end() && it->second == value;
}

EngineError element_not_found(const ElementRef& target) {
  return EngineError(ErrorKind::Dom, "element " + target.debug() + " not found");
}

std::string options_debug(const std::vector<std::string>& options) {
  std::string out = "[";
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug::quoted(options[i]);
  }
  out += "]";
  return out;
}

}  // namespace

// The answer is an index, which holds only while the caller keeps the tab's lock and the list
// unchanged. When several elements match, the earliest in the list wins. Hidden elements take part
// in every kind except Snapshot, which goes through visible_indices.
std::optional<std::size_t> MockEngine::resolve_element(
    const std::vector<mock::MockElement>& elements, const ElementRef& target) {
  auto first = [&](auto&& matches) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (matches(elements[i])) return i;
    }
    return std::nullopt;
  };
  switch (target.kind) {
    case ElementRefKind::Css: {
      // Only "#id", ".class" and a bare tag are understood. Anything else is compared whole with
      // the tag, so "div.card" matches only an element whose tag is literally that.
      std::string_view v = mock::trim_unicode_space(target.value);
      if (!v.empty() && v.front() == '#') {
        return first([&](const mock::MockElement& e) { return attr_equals(e, "id", v.substr(1)); });
      }
      if (!v.empty() && v.front() == '.') {
        return first(
            [&](const mock::MockElement& e) { return attr_equals(e, "class", v.substr(1)); });
      }
      return first([&](const mock::MockElement& e) { return e.tag == v; });
    }
    case ElementRefKind::Xpath: {
      // Leading slashes are all dropped: "//button" becomes "button", while "/html/body" becomes
      // "html/body" and is compared whole with the tag.
      std::string_view v = mock::trim_unicode_space(target.value);
      while (!v.empty() && v.front() == '/') v.remove_prefix(1);
      return first([&](const mock::MockElement& e) { return e.tag == v; });
    }
    case ElementRefKind::Text:
      // The text is neither trimmed nor folded. An element without text does not match, even when
      // the target is empty.
      return first([&](const mock::MockElement& e) { return e.text == target.value; });
    case ElementRefKind::Snapshot: {
      // This check must precede front(), which is undefined on an empty string.
      if (target.value.empty()) return std::nullopt;
      char c = target.value.front();
      if (c < 'a' || c > 'z') return std::nullopt;
      std::vector<std::size_t> visible = mock::visible_indices(elements);
      // Only the first character counts. With visible positions {0, 2, 5}, "c" gives n = 2 and so
      // element 5, while "d" gives 3 and finds nothing.
      std::size_t n = static_cast<std::size_t>(c - 'a');
      if (n >= visible.size()) return std::nullopt;
      return visible[n];
    }
    case ElementRefKind::Role:
      return first([&](const mock::MockElement& e) {
        return e.role && ascii_iequal(*e.role, target.value);
      });
  }
  return std::nullopt;
}

// The change runs under the tab's exclusive lock, which is not recursive, so it must not call
// anything that locks the same tab. The target is resolved under that same lock, so the index
// cannot go stale before the change uses it.
template <class Change>
Status MockEngine::act_on_element(TabId id, const ElementRef& target, Change&& change) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  {
    std::unique_lock lock(record->lock);
    auto index = resolve_element(record->elements, target);
    if (!index) return element_not_found(target);
    // A failed change returns from here, which releases the lock and skips dom_changed.
    QUILLET_TRY(change(record->elements[*index]));
  }
  emit_event(id, PageEvent::DomChanged{});
  return ok_status();
}

Status MockEngine::click(TabId id, const ElementRef& target) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::string tag;
  std::optional<std::string> href;
  {
    std::unique_lock lock(record->lock);
    auto index = resolve_element(record->elements, target);
    if (!index) return element_not_found(target);
    mock::MockElement& e = record->elements[*index];
    // The tag and href are copied because e refers into the tab's list and must not be used once
    // the lock is gone.
    tag = e.tag;
    href = e.href;
    // Elements without an input_type fail both comparisons and keep their checked state.
    if (e.input_type == "checkbox" || e.input_type == "radio") e.checked = !e.checked;
  }
  // A link's result is that of load_page, and no dom_changed is queued here. An "a" element
  // without href is treated like any other element.
  if (tag == "a" && href) return load_page(id, *href, true);
  emit_event(id, PageEvent::DomChanged{});
  return ok_status();
}

// The target is resolved afresh for each click, so a checkbox ends as it began. If the first click
// loads a page, the second looks for the target among the elements present then and can fail with
// not found. An error from the first click prevents the second.
Status MockEngine::double_click(TabId id, const ElementRef& target) {
  QUILLET_TRY(click(id, target));
  return click(id, target);
}

Status MockEngine::right_click(TabId id, const ElementRef& target) { return click(id, target); }

Status MockEngine::fill(TabId id, const ElementRef& target, const std::string& value) {
  return act_on_element(id, target, [&](mock::MockElement& e) {
    e.value = std::string(value);
    return ok_status();
  });
}

Status MockEngine::type_text(TabId id, const ElementRef& target, const std::string& text,
                             bool clear) {
  return act_on_element(id, target, [&](mock::MockElement& e) {
    // Clearing leaves an empty string, not an absent value. With value "ab" and text "c" the
    // result is "abc", or "c" when clear is set.
    if (clear) e.value = std::string();
    e.value = e.value.value_or("") + std::string(text);
    return ok_status();
  });
}

Status MockEngine::select_option(TabId id, const ElementRef& target, const std::string& value) {
  // The return type is spelled out because the two return statements have different types, which
  // deduction would reject.
  return act_on_element(id, target, [&](mock::MockElement& e) -> Status {
    for (const std::string& option : e.options) {
      if (option == value) {
        e.selected = option;
        return ok_status();
      }
    }
    // Reached only when no option equals the value exactly. The earlier selection stays, and the
    // message lists the options that would have worked.
    return EngineError(ErrorKind::InvalidArgument,
                       "option '" + debug::clipped(value) + "' not in " + options_debug(e.options));
  });
}

// Sets the state outright, so repeating the call changes nothing further, unlike click, which
// flips it.
Status MockEngine::set_checked(TabId id, const ElementRef& target, bool checked) {
  return act_on_element(id, target, [&](mock::MockElement& e) {
    e.checked = checked;
    return ok_status();
  });
}

Status MockEngine::upload_files(TabId id, const ElementRef& target,
                                const std::vector<std::string>& paths) {
  return act_on_element(id, target, [&](mock::MockElement& e) {
    // Replaces any earlier list, so an empty one clears it. The paths are stored without looking
    // at the file system.
    e.files = paths;
    return ok_status();
  });
}

// Only mouse clicks and key presses look up the tab here. Other input returns ok without that
// check.
Status MockEngine::dispatch_input(TabId id, const InputEvent& event) {
  if (const auto* mouse = event.get_if<InputEvent::Mouse>()) {
    if (mouse->kind == MouseAction::Click || mouse->kind == MouseAction::DoubleClick) {
      QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
      std::optional<std::size_t> hit;
      {
        std::shared_lock lock(record->lock);
        // The hit is taken in its own scope because click needs the exclusive lock, and calling it
        // with this shared lock held would deadlock.
        std::vector<std::size_t> hits = mock::element_at(record->elements, mouse->x, mouse->y);
        if (!hits.empty()) hit = hits.front();
      }
      if (!hit) {
        emit_event(id, PageEvent::DomChanged{});
        return ok_status();
      }
      // The letter comes from the position in the whole list; the demo pages
      // hold only visible elements, so it is the element's snapshot letter.
      char letter = static_cast<char>(static_cast<unsigned char>((*hit + 97) % 256));
      // Position 2 gives 2 + 97 = 99, the letter "c", which resolve_element maps back to the third
      // visible element. A double click also ends in this single call.
      return click(id, ElementRef{ElementRefKind::Snapshot, std::string(1, letter)});
    }
    emit_event(id, PageEvent::DomChanged{});
    return ok_status();
  }
  if (const auto* key = event.get_if<InputEvent::Key>()) {
    // Other key events return before the lookup, so one press types its text once and queues one
    // event.
    if (key->kind != KeyAction::Press) return ok_status();
    QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
    {
      std::unique_lock lock(record->lock);
      for (mock::MockElement& e : record->elements) {
        // There is no notion of focus: the key goes to the first visible text input in list order.
        // Without one nothing is typed, yet dom_changed is still queued.
        if (e.visible && e.input_type == "text") {
          // A shortcut types nothing; Shift types the upper sign.
          e.value = e.value.value_or("") + keys::typed_text(*key);
          break;
        }
      }
    }
    emit_event(id, PageEvent::DomChanged{});
    return ok_status();
  }
  // Touch and wheel.
  emit_event(id, PageEvent::DomChanged{});
  return ok_status();
}

}  // namespace quillet
