// Element actions of the DevTools engine: clicks, text entry, form values and
// file selection on an element named by a snapshot letter, a role, or a css,
// xpath or text reference.
//
// A letter is found in the live page through the `data-zq` attribute that the
// last extraction wrote (find_prelude.js). The snapshot lists its elements by
// letter only, so a css, xpath or text reference is looked up in the page
// itself (locate.js), which gives the element found a letter the same way. Clicks are real mouse
// events at a point found still and not covered by another element (click_probe.js: two looks in
// one evaluation, the second just after the first frame whose animation time is later than the
// first look's, so a still element is clicked within about one frame). Values, checked states and
// focus are set by a short page script (element_action.js). Letters and values enter the page
// scripts only as JSON literals.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

#include <sys/stat.h>

#include "engine/handler_timers.h"
#include "engine/interrupt.h"
#include "engine/page_script.h"
#include "engine/poll.h"
#include "engines/cdp/cdp_engine.h"
#include "engines/cdp/cdp_input_delivery.h"
#include "json/debug.h"
#include "json/utf8.h"
#include "page_scripts.h"

namespace quillet {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string letter_literal(char letter) { return json::quoted(std::string_view(&letter, 1)); }

// The find prelude, then the script: the page keeps `__zqFind` defined.
std::string with_prelude(const std::string& script) {
  std::string out(scripts::engines_cdp_find_prelude);
  out += '\n';
  out += script;
  return out;
}

// A letter names an element of the document that the snapshot read: a page
// loaded since holds no letter until it is read again, so an action on one
// fails at once rather than waiting for it to show up. An element looked up
// by a selector, text or role was marked in a document the page has left
// since: the page loaded another one while the action ran (it reloads or
// sends itself on), and a snapshot would not help.
EngineError letters_gone(const std::string& label, bool by_letter) {
  if (!by_letter) {
    return EngineError(ErrorKind::Dom,
                       "element '" + label +
                           "' not found: the page loaded another document while the action ran "
                           "(it reloads or redirects itself); look it up again once it holds "
                           "still");
  }
  return EngineError(ErrorKind::Dom,
                     "element '" + label +
                         "' not found: no snapshot has named the elements of this page since it "
                         "loaded; take a snapshot first");
}

// The last snapshot of the page gave no element the letter: one of an older
// snapshot, or past the last letter it gave.
EngineError letter_not_given(const std::string& label) {
  return EngineError(ErrorKind::Dom,
                     "element '" + label +
                         "' not found: the last snapshot of this page gave no "
                         "element that letter; take a snapshot and use its letters");
}

// Whether a probe answered that the last snapshot gave no element the letter.
bool ungiven(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>() == "ungiven";
  if (!value.is_object()) return false;
  auto it = value.find("err");
  return it != value.end() && it->is_string() && it->get_ref<const std::string&>() == "ungiven";
}

// The element a letter named has left the page since (see kElementGoneMs).
EngineError element_gone(const std::string& label, bool by_letter) {
  if (!by_letter) {
    return EngineError(ErrorKind::Dom, "element '" + label +
                                           "' not found: the page removed or replaced it since "
                                           "it was looked up (a list sorted or drawn again); "
                                           "look it up again");
  }
  return EngineError(ErrorKind::Dom,
                     "element '" + label +
                         "' not found: no element of the page holds its letter now (the page "
                         "removed or replaced it since the snapshot); take a snapshot first");
}

// Tells, look after look, whether the element has been missing for long
// enough to count as gone: each look that finds it starts the count anew.
class GoneWatch {
 public:
  explicit GoneWatch(std::chrono::milliseconds grace) : grace_(grace) {}
  bool missing_too_long(bool missing) {
    if (!missing) {
      since_.reset();
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!since_) since_ = now;
    return now - *since_ >= grace_;
  }

 private:
  std::chrono::milliseconds grace_;
  std::optional<std::chrono::steady_clock::time_point> since_;
};

// Whether a probe answered that no element of the page has a letter.
bool unnamed(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>() == "unnamed";
  if (!value.is_object()) return false;
  auto it = value.find("err");
  return it != value.end() && it->is_string() && it->get_ref<const std::string&>() == "unnamed";
}

std::string element_action(char letter, std::string_view action,
                           std::string value_literal = "null") {
  return scripts::fill(scripts::engines_cdp_element_action,
                       {{"LETTER", letter_literal(letter)},
                        {"NATIVE_PROMISE", scripts::engines_cdp_native_promise},
                        {"NATIVE_CLASSES", scripts::engines_cdp_native_classes},
                        {"SCRIPTS_OFF", scripts::engines_cdp_scripts_off},
                        {"ACTION", json::quoted(action)},
                        {"VALUE", value_literal},
                        {"DEEP_FOCUS", scripts::engines_cdp_deep_focus},
                        {"INERT_CHECK", scripts::engines_cdp_inert_check},
                        {"SHADOW_MODAL", scripts::engines_cdp_shadow_modal},
                        {"ARIA_CHECKED", scripts::engines_cdp_aria_checked},
                        {"SHOWN_TEXT", scripts::engines_cdp_shown_text}});
}

// Whether the element holding the letter has the focus, looking through open
// shadow roots and same-origin frames that hold the focus.
std::string focus_check(char letter) {
  return scripts::fill(scripts::engines_cdp_focus_check, {{"LETTER", letter_literal(letter)}});
}

// The action, then in the same evaluation whether the element holds the focus:
// the action's answer with ok and focused set where it answered "ok", {ok}
// or {edit} (an editable region's contents selected), else its answer.
std::string action_then_focus_check(char letter, std::string_view action,
                                    std::string value_literal = "null") {
  std::string out = "(function(){var r=";
  out += element_action(letter, action, std::move(value_literal));
  out += ";\nif(r==='ok')r={ok:true};return r&&(r.ok===true||r.edit===true)?(r.ok=true,r.focused=";
  out += focus_check(letter);
  out += ",r):r;})()";
  return out;
}

bool answered_true(const Json& value, const char* key) {
  if (!value.is_object()) return false;
  auto it = value.find(key);
  return it != value.end() && it->is_boolean() && it->get<bool>();
}

bool answered_focused(const Json& value) { return answered_true(value, "focused"); }

// The action selected an editable region's contents for the text insertion
// to replace.
bool answered_edit(const Json& value) { return answered_true(value, "edit"); }

// The type of a date or time field, which takes typed text as keys only;
// empty for any other.
std::string answered_keys(const Json& value) {
  if (!value.is_object()) return {};
  auto it = value.find("keys");
  return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The UTF-16 units `text` adds to a field as typed (what a maxlength
// counts): tabs and line breaks are keys that add nothing to a one-line field.
std::size_t utf16_units_typed(const std::string& text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = decode_utf8(text, i);
    const char c = text[i];
    i += decoded.len;
    if (c == '\t' || c == '\n' || c == '\r') continue;
    units += decoded.cp >= 0x10000 ? 2 : 1;
  }
  return units;
}

// Where the last watched press landed, when not on the element it was
// aimed at (click_probe.js), and the watch ended; else null.
constexpr const char* kPressLanded =
    "(function(){var w=window.__zqPressWatch;if(!w)return null;w.stop();"
    "return w.landed||(w.unfocused&&w.unfocused()?'unfocused':null);})()";

// Each look at the page settling after a drag's release waits at most this
// long in the page.
constexpr int kDropSettleSliceMs = 50;

// How long past its time a timer of a drop's release handlers that has not
// run still counts: a busy page runs its timers late.
constexpr milliseconds kDropTimerLate{100};

// Where the release of the watched press should go (click_probe.js): null to
// stay, {x, y} where the element now shows, or {err[, blocker]}.
constexpr const char* kReleasePoint =
    "(function(){var w=window.__zqPressWatch;return w&&w.release?w.release():null;})()";

// The value of the field typed into last, or null.
constexpr const char* kTypedValue =
    "(function(){var e=window.__zqTyped;return e&&e.el&&typeof e.el.value==='string'?"
    "e.el.value:null})()";

// Arms the watch of what an editor draws for the text about to go in, where
// keys of the engine's went first (an EditContext editor's select-all draws
// its selection, which is no sign that it took the text).
constexpr const char* kArmTyped =
    "(function(){var e=window.__zqTyped;if(e&&e.arm)e.arm();return true})()";

// The order the page's locale writes a date's parts in, as the letters of
// year, month and day ("mdy"), or empty where the page cannot tell.
constexpr const char* kDateOrder =
    "(function(){try{return new Intl.DateTimeFormat(navigator.language,{year:'numeric',"
    "month:'2-digit',day:'2-digit'}).formatToParts(new Date(2001,1,3)).filter(function(p){"
    "return p.type==='year'||p.type==='month'||p.type==='day'}).map(function(p){"
    "return p.type[0]}).join('')}catch(e){return ''}})()";

// What typing may take per character beyond the command time-out: a few
// milliseconds a key on a page that answers at once.
constexpr std::uint64_t kTypingMsPerCharacter = 20;

// How long the keys after an Enter wait for the page to give a field the
// focus again: a chat box disabled while its message goes out is back well
// within it.
constexpr milliseconds kFocusBackAfterEnter{1000};

// How long typing waits, after it pressed an element that takes no text, for
// the page to give a field the focus: a framework does it on the press or a
// task or two after it.
constexpr milliseconds kFieldAfterPress{300};

// How often a click turns the wheel over a box that cuts its element off
// before it scrolls the box by script: each turn aims at the element, so a
// box that moves as asked shows it after one or two.
constexpr int kMostWheelTurns = 8;

// How long a select drawn as a combobox is given to fill its list as the
// page hears the text (a lookup that answers late), and to show the choice
// or its clearing once pressed.
constexpr milliseconds kOptionsComeWithin{1500};
constexpr milliseconds kChoiceShownWithin{1000};

// The most tags of a drawn select that clearing takes off, one Backspace each.
constexpr int kMostTagsCleared = 50;

// How long an editable region is given to show what a fill wrote, and the
// most Backspaces that emptying it goes on with where the first left part
// of its text (a date segment's digits, one a key).
constexpr milliseconds kRegionDrawnWithin{300};
constexpr std::size_t kMostBackspacesClearing = 100;

// Why an element is not acted on whose container is collapsed to nothing.
constexpr const char* kCollapsedWhy =
    "hidden: inside a container collapsed to nothing, such as a closed accordion panel: open it "
    "first";

// Whether the text insertion after an element action changed what the
// element typed into holds: true, else (after up to 100 ms for an editor that
// draws the change on a coming frame; at once in a page whose scripts are
// off, where no editor runs) the text it still holds, the element kept for a
// second look. Answers true where it cannot tell.
const std::string& input_taken_script() {
  static const std::string script =
      "(function(){" + std::string(scripts::engines_cdp_scripts_off) +
      "var e=window.__zqTyped;function changed(){if(!e||!e.el||!e.el.isConnected||"
      "e.seen)return true;var now=typeof e.el.value==='string'?e.el.value:e.el.textContent;"
      "return now!==e.before||now;}function answer(t){if(t===true){if(e&&e.stop)e.stop();"
      "window.__zqTyped=null;}return t;}"
      "var t=changed();if(t===true||scriptsOff())return answer(t);var end=Date.now()+100;"
      "return new Promise(function(r){(function look(){var t=changed();"
      "if(t===true||Date.now()>=end)return r(answer(t));setTimeout(look,10);})();});})()";
  return script;
}

// Selects the contents of an editable region given the focus by the action
// once more, two frames later: an editor puts its own caret back after it
// gains the focus (CodeMirror at the start), and the text inserted then would
// go in front of the old text instead of replacing it. Answers whether the
// selection still covers the contents two frames after that: an editor that
// keeps a selection of its own puts its caret back again, and is asked to
// select everything as a user asks it, by its key. A page without frames
// goes on after 100 ms at each step; one whose scripts are off runs no
// editor, and goes on at once.
const std::string& select_again_script() {
  static const std::string script =
      "(function(){" + std::string(scripts::engines_cdp_scripts_off) +
      "var el=window.__zqEditing;window.__zqEditing=null;if(!el)return true;"
      "var v=el.ownerDocument.defaultView||window;var g=el.ownerDocument.createRange();"
      "var off=scriptsOff();function later(f){if(off)return f();var done=false;"
      "function go(){if(!done){done=true;f();}}setTimeout(go,100);"
      "try{v.requestAnimationFrame(function(){v.requestAnimationFrame(function(){setTimeout(go,0);"
      "});});}catch(e){go();}}"
      "return new Promise(function(r){later(function(){if(!el.isConnected)return r(true);"
      "g.selectNodeContents(el);var s=v.getSelection();s.removeAllRanges();s.addRange(g);"
      "later(function(){var n=v.getSelection();"
      "r(!el.isConnected||(n.rangeCount>0&&n.toString()===g.toString()));});});});})()";
  return script;
}

// A duration as "1s", "1.5s" or "500ms".
std::string duration_text(milliseconds d) {
  const auto ms = d.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + "s";
  if (ms < 1000) return std::to_string(ms) + "ms";
  std::string s = std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
  while (s.back() == '0') s.pop_back();
  return s + "s";
}

double number_or_zero(const Json& v, const char* key) {
  auto it = v.find(key);
  return it != v.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool close_to(double a, double b) { return std::fabs(a - b) < 1.0; }

// The text at `path` in a protocol reply; empty when it is missing or not a text.
std::string text_at(const Json& reply, std::initializer_list<const char*> path) {
  const Json* v = &reply;
  for (const char* key : path) {
    if (!v->is_object()) return {};
    auto it = v->find(key);
    if (it == v->end()) return {};
    v = &*it;
  }
  return v->is_string() ? v->get<std::string>() : std::string();
}

// The letter an element found in the live page takes when it holds none: a
// snapshot gives only a to z, and its next run takes this one away again.
constexpr char kSpareLetter = '*';

std::string_view page_kind(ElementRefKind kind) {
  switch (kind) {
    case ElementRefKind::Css:
      return "css";
    case ElementRefKind::Xpath:
      return "xpath";
    case ElementRefKind::Snapshot:
      return "snapshot";
    default:
      return "text";
  }
}

bool looked_up_in_page(ElementRefKind kind) { return kind != ElementRefKind::Role; }

}  // namespace

Status CdpEngine::refuse_letters_of_closed_tab(TabId tab) const {
  // A popup the caller switched to and snapshotted that closes itself leaves
  // another tab active, whose page holds the same letters from its own older
  // snapshot: an action on a letter would land there on another element than
  // the one the caller read.
  const TabId lettered = lettered_tab_.load(std::memory_order_acquire);
  if (lettered == 0 || lettered == tab || !lettered_tab_gone_.load(std::memory_order_acquire))
    return {};
  return err(ErrorKind::Dom, "the letters are those of tab " + std::to_string(lettered) +
                                 ", whose page has closed itself: take a snapshot of tab " +
                                 std::to_string(tab) + " first");
}

Result<SnapshotElement> CdpEngine::locate_element(TabId tab, const ElementRef& target) {
  const std::string not_found = "element " + target.debug() + " not found";
  if (!looked_up_in_page(target.kind)) return err(ErrorKind::Dom, not_found);
  if (target.kind == ElementRefKind::Snapshot) QUILLET_TRY(refuse_letters_of_closed_tab(tab));
  // The kind and the value reach the page only as JSON literals.
  const std::string script = with_prelude(scripts::fill(
      scripts::engines_cdp_locate, {{"KIND", json::quoted(page_kind(target.kind))},
                                    {"VALUE", json::quoted(target.value)},
                                    {"SPARE", letter_literal(kSpareLetter)},
                                    {"CLIPPED_AWAY", scripts::engines_cdp_clipped_away},
                                    {"OWN_CONTROL", scripts::engines_cdp_own_control},
                                    {"SHOWN_TEXT", scripts::engines_cdp_shown_text},
                                    {"DRAWN_TEXT", scripts::engines_cdp_drawn_text},
                                    {"SKIPPED_TEXT", scripts::engines_cdp_skipped_text},
                                    {"ARIA_CHECKED", scripts::engines_cdp_aria_checked},
                                    {"SHADOW_MODAL", scripts::engines_cdp_shadow_modal},
                                    {"INERT_CHECK", scripts::engines_cdp_inert_check},
                                    {"INTERACTIVE_ROLES", scripts::engines_cdp_interactive_roles},
                                    {"FRAME_OFFSET", scripts::engines_cdp_frame_offset}}));
  QUILLET_ASSIGN_OR_RETURN(Json answer, eval_value(tab, script));
  if (!answer.is_object()) {
    return err(ErrorKind::Evaluate, "element lookup answered " + debug::value(answer));
  }
  if (auto it = answer.find("invalid"); it != answer.end()) {
    const std::string what = target.kind == ElementRefKind::Xpath ? "XPath expression" : "selector";
    return err(ErrorKind::InvalidArgument,
               "invalid " + what + " " + debug::quoted(target.value) + ": " +
                   debug::clipped(it->is_string() ? it->get<std::string>() : json::write(*it)));
  }
  // No snapshot has lettered this document yet: one does now, and the
  // letter is looked up in it.
  if (answered_true(answer, "unnamed")) return Engine::locate_element(tab, target);
  // A letter the last snapshot gave no element: no waiting or look-up brings
  // it, and the caller is told so, as an action on it tells.
  if (answered_true(answer, "ungiven")) return letter_not_given(debug::clipped(target.value));
  auto element = answer.find("element");
  if (element == answer.end() || !element->is_object()) {
    // A thrown script answers {"error": ...}; no match answers {"found": false}.
    if (answer.contains("error")) {
      return err(ErrorKind::Evaluate, "element lookup failed: " + debug::value(answer["error"]));
    }
    return err(ErrorKind::Dom, not_found);
  }
  SnapshotElement found = SnapshotElement::from_extract(*element);
  if (found.id >= 0x80) return err(ErrorKind::Dom, not_found);
  if (target.kind != ElementRefKind::Snapshot) found.refs.push_back(target);
  return found;
}

Result<CdpEngine::ResolvedElement> CdpEngine::resolve_element(TabId tab, const ElementRef& target) {
  auto session = tab_session(tab);
  if (!session.ok()) return std::move(session).error();
  const TabSession& record = **session;

  // Letters are a to z; any other first character names no element, and a
  // byte that starts a longer UTF-8 character is kept out of texts as '?'.
  auto as_letter = [](char32_t id) { return id < 0x80 ? static_cast<char>(id) : '?'; };
  auto lettered = [](char letter) {
    return ResolvedElement{letter, std::string(1, letter), false, std::nullopt};
  };

  {
    std::shared_lock lock(record.mu);
    switch (target.kind) {
      case ElementRefKind::Snapshot:
        if (target.value.empty()) return err(ErrorKind::InvalidArgument, "bad snapshot id");
        QUILLET_TRY(refuse_letters_of_closed_tab(tab));
        if (record.letters_in_doubt.load(std::memory_order_acquire)) {
          return err(ErrorKind::Dom,
                     "element '" + debug::clipped(target.value) +
                         "' not found: the page was busy when the last snapshot read it, and "
                         "may have named its elements anew since; take a snapshot first");
        }
        {
          ResolvedElement out{
              static_cast<unsigned char>(target.value[0]) < 0x80 ? target.value[0] : '?',
              std::string(1, target.value[0]), true, std::nullopt};
          for (const auto& el : record.elements) {
            if (el.id != static_cast<char32_t>(static_cast<unsigned char>(out.letter))) continue;
            const bool typed_into = el.tag == "input" || el.tag == "textarea" || el.tag == "select";
            const auto label = el.attrs.find("aria_label");
            out.listed =
                Json::array({el.text && !el.text->empty() && !typed_into ? Json(*el.text) : Json(),
                             label != el.attrs.end() ? Json(label->second) : Json(),
                             el.href ? Json(*el.href) : Json()});
            break;
          }
          return out;
        }
      case ElementRefKind::Role: {
        for (const auto& el : record.elements) {
          if (el.has_role(target.value)) return lettered(as_letter(el.id));
        }
        return err(ErrorKind::Dom, "element " + target.debug() + " not found");
      }
      case ElementRefKind::Css:
      case ElementRefKind::Xpath:
      case ElementRefKind::Text:
        for (const auto& el : record.elements) {
          for (const auto& ref : el.refs) {
            if (ref.kind == target.kind && ref.value == target.value) {
              return lettered(as_letter(el.id));
            }
          }
        }
        break;
    }
  }
  // The snapshot names its elements by letter only: the page itself is asked,
  // with the lock released.
  QUILLET_ASSIGN_OR_RETURN(SnapshotElement found, locate_element(tab, target));
  return ResolvedElement{as_letter(found.id), debug::clipped(target.value), false, std::nullopt};
}

Status CdpEngine::still_as_listed(TabId tab, const ResolvedElement& target) {
  if (!target.listed) return {};
  auto now = eval_value(
      tab, with_prelude(scripts::fill(scripts::engines_cdp_listed_text,
                                      {{"LETTER", letter_literal(target.letter)},
                                       {"SHOWN_TEXT", scripts::engines_cdp_shown_text},
                                       {"ROW_CONTEXT", scripts::engines_cdp_row_context}})));
  // A letter no element holds, or a page that cannot answer, is left to the
  // action's own look, which waits for it or says why.
  if (!now.ok() || !now->is_array() || now->size() != 4) return {};
  static constexpr const char* kWhat[] = {"shows", "is labelled", "links to"};
  for (std::size_t i = 0; i < 3; ++i) {
    const Json& was = (*target.listed)[i];
    const Json& is = (*now)[i];
    // False: what follows the element's own state (a field's text, a
    // slider's value), which the caller's own actions change.
    if (!was.is_string() || is == was || is.is_boolean()) continue;
    const std::string shown =
        is.is_string() ? debug::quoted(is.get_ref<const std::string&>()) : std::string("nothing");
    return err(ErrorKind::Dom, "element '" + target.label + "' now " + kWhat[i] + " " + shown +
                                   ", not " + debug::quoted(was.get_ref<const std::string&>()) +
                                   " as the last snapshot listed it (the page has reused the "
                                   "element for other content); take a snapshot first");
  }
  // The element reads as it did, but its row moved and holds another item
  // (a row's "Open" button in a list that reuses its rows as it scrolls).
  const Json& row = (*now)[3];
  if (row.is_array() && row.size() == 2 && row[0].is_string() && row[1].is_string()) {
    return err(ErrorKind::Dom, "element '" + target.label + "' now sits in a row that shows " +
                                   debug::quoted(row[1].get_ref<const std::string&>()) + ", not " +
                                   debug::quoted(row[0].get_ref<const std::string&>()) +
                                   " as the last snapshot listed it (the page has reused the "
                                   "row for another item); take a snapshot first");
  }
  return {};
}

Status CdpEngine::wait_actionable(TabId tab, const TabSession& session,
                                  const ResolvedElement& target, bool via_label) {
  QUILLET_TRY(still_as_listed(tab, target));
  const std::string probe =
      with_prelude(scripts::fill(scripts::engines_cdp_visibility_probe,
                                 {{"LETTER", letter_literal(target.letter)},
                                  {"VIA_LABEL", via_label ? "true" : "false"},
                                  {"CLIPPED_AWAY", scripts::engines_cdp_clipped_away}}));
  const auto deadline = Clock::now() + milliseconds(actionability_timeout_ms_);
  // Why the last look got no answer; none once the page answered. A page
  // whose script never yields answers no look, and its element is not
  // "not found or hidden".
  std::optional<EngineError> unanswered;
  // The last look found the element inside a container collapsed to nothing.
  bool collapsed = false;
  GoneWatch gone{milliseconds(kElementGoneMs)};
  auto visible = poll_tab(*this, tab, deadline, [&]() -> Result<PollStep> {
    auto reply =
        page_call(session, "Runtime.evaluate", Json{{"expression", probe}, {"returnByValue", true}},
                  kVisibilityProbeMs);
    // Only the caller closes a dialog, and a crashed page answers nothing
    // until the caller reloads it: waiting out the time-out would end in
    // "not found or hidden" for an element that is there.
    if (!reply.ok() && page_stopped(session)) return std::move(reply).error();
    if (!reply.ok()) {
      unanswered = std::move(reply).error();
      return PollStep::NotYet;
    }
    unanswered.reset();
    auto value = event::evaluate_result(*reply);
    if (value && unnamed(*value)) return letters_gone(target.label, target.by_letter);
    if (value && ungiven(*value)) return letter_not_given(target.label);
    const bool missing =
        value && value->is_string() && value->get_ref<const std::string&>() == "notfound";
    collapsed = value && value->is_string() && value->get_ref<const std::string&>() == "collapsed";
    if (gone.missing_too_long(missing)) return element_gone(target.label, target.by_letter);
    return value && value->is_boolean() && value->get<bool>() ? PollStep::Done : PollStep::NotYet;
  });
  if (!visible.ok()) return std::move(visible).error();
  if (!*visible) {
    const std::string why = unanswered  ? "the page did not answer: " + unanswered->display()
                            : collapsed ? std::string(kCollapsedWhy)
                                        : std::string("not found or hidden");
    return err(ErrorKind::Timeout, "element '" + target.label + "' not actionable after " +
                                       std::to_string(actionability_timeout_ms_) + "ms (" + why +
                                       ")");
  }
  return {};
}

Result<std::pair<double, double>> CdpEngine::actionable_point(TabId tab, TabSession& session,
                                                              const ResolvedElement& target,
                                                              bool* submits, bool reach_only,
                                                              bool watch_press, bool* blurs) {
  QUILLET_TRY(still_as_listed(tab, target));
  const char letter = target.letter;
  std::string last_reason = "not yet checked";
  bool background_ok = false;
  bool wheel_ok = true;
  auto probe = [letter, watch_press, &background_ok, &wheel_ok]() {
    return with_prelude(
        scripts::fill(scripts::engines_cdp_click_probe,
                      {{"LETTER", letter_literal(letter)},
                       {"BACKGROUND_OK", background_ok ? "true" : "false"},
                       {"WHEEL", wheel_ok ? "true" : "false"},
                       {"WATCH_PRESS", watch_press ? "true" : "false"},
                       {"NO_FRAME_MS", "500"},
                       {"NATIVE_PROMISE", scripts::engines_cdp_native_promise},
                       {"SCRIPTS_OFF", scripts::engines_cdp_scripts_off},
                       {"INERT_CHECK", scripts::engines_cdp_inert_check},
                       {"SHADOW_MODAL", scripts::engines_cdp_shadow_modal},
                       {"INVALID_NOTE", scripts::engines_cdp_invalid_note},
                       {"OWN_CONTROL", scripts::engines_cdp_own_control},
                       {"DEEP_FOCUS", scripts::engines_cdp_deep_focus},
                       {"DESCRIBED", scripts::engines_cdp_described},
                       {"INTERACTIVE_ROLES", scripts::engines_cdp_interactive_roles},
                       {"DRAWN_TEXT", scripts::engines_cdp_drawn_text},
                       {"FRAME_OFFSET", scripts::engines_cdp_frame_offset},
                       {"VISIBLE_PART", scripts::engines_cdp_visible_part},
                       {"CLIPPED_AWAY", scripts::engines_cdp_clipped_away}}));
  };
  Json params = Json::object();
  params["awaitPromise"] = true;
  params["expression"] = probe();
  params["returnByValue"] = true;
  bool brought_forward = false;
  bool hovered = false;
  int wheel_turns = 0;
  Json last_wheel_at;

  double x = 0;
  double y = 0;
  GoneWatch gone{milliseconds(kElementGoneMs)};
  auto look = [&]() -> Result<PollStep> {
    auto reply = page_call(session, "Runtime.evaluate", params, kGeometryProbeMs);
    if (!reply.ok() && page_stopped(session)) return std::move(reply).error();
    if (!reply.ok()) {
      last_reason = reply.error().display();
      return PollStep::NotYet;
    }
    std::optional<Json> value = event::evaluate_result(*reply);
    if (!value) {
      last_reason = EngineError(ErrorKind::Evaluate, "no result from click geometry").display();
      return PollStep::NotYet;
    }
    if (unnamed(*value)) return letters_gone(target.label, target.by_letter);
    if (ungiven(*value)) return letter_not_given(target.label);
    std::string word = "unknown";
    if (value->is_object()) {
      if (auto it = value->find("err"); it != value->end() && it->is_string())
        word = it->get<std::string>();
    }
    if (gone.missing_too_long(word == "notfound"))
      return element_gone(target.label, target.by_letter);
    if (value->is_object() && value->contains("ok") && (*value)["ok"].is_boolean() &&
        (*value)["ok"].get<bool>()) {
      x = number_or_zero(*value, "x");
      y = number_or_zero(*value, "y");
      // The probe looks twice, a frame apart: two looks in a row.
      const bool still = value->contains("x0") && value->contains("y0") &&
                         close_to(x, number_or_zero(*value, "x0")) &&
                         close_to(y, number_or_zero(*value, "y0"));
      if (still) {
        if (submits) {
          auto it = value->find("submits");
          *submits = it != value->end() && it->is_boolean() && it->get<bool>();
        }
        if (blurs) *blurs = answered_true(*value, "blurs");
        return PollStep::Done;
      }
      last_reason = "unstable (element still moving)";
      // The probe waited a frame between its looks already, and motion
      // reports no change to wait for: look again at once.
      return PollStep::Again;
    }
    if (reach_only && (word == "disabled" || word == "modal" || word == "inert"))
      return PollStep::Done;
    if (word == "background" && !brought_forward) {
      // Another page took the browser's focus (a popup this page opened,
      // say): a user clicking here would first bring this tab forward.
      // Should it stay hidden, the probe falls back on timers.
      brought_forward = true;
      (void)tab_call(session, "Page.bringToFront", Json::object());
      background_ok = true;
      params["expression"] = probe();
      return PollStep::Again;
    }
    if (word == "wheel") {
      // A box a user scrolls cuts the element off: the pointer comes over
      // the box and the wheel turns there. A turn that left the box where
      // the last one found it (a page that takes the wheel for itself, or
      // puts the scroll back each time) hands over to the script's scroll.
      const double wx = number_or_zero(*value, "x");
      const double wy = number_or_zero(*value, "y");
      const Json at = value->contains("at") ? (*value)["at"] : Json();
      if (wheel_turns >= kMostWheelTurns || (wheel_turns > 0 && at == last_wheel_at)) {
        wheel_ok = false;
        params["expression"] = probe();
        return PollStep::Again;
      }
      ++wheel_turns;
      last_wheel_at = at;
      if (auto moved =
              dispatch_input(tab, mouse_event(MouseAction::Move, wx, wy, MouseButton::None, 0));
          !moved.ok())
        return std::move(moved).error();
      InputEvent::Wheel wheel;
      wheel.x = wx;
      wheel.y = wy;
      wheel.delta_x = number_or_zero(*value, "dx");
      wheel.delta_y = number_or_zero(*value, "dy");
      if (auto turned = dispatch_input(tab, wheel); !turned.ok()) return std::move(turned).error();
      return PollStep::Again;
    }
    // A hand moves to the element before it presses: a row's button may show
    // only while the pointer is over the row, and a tooltip that the last
    // hover left over the element goes once the pointer leaves its anchor.
    const auto move_there = [&]() -> Result<PollStep> {
      hovered = true;
      if (auto moved =
              dispatch_input(tab, mouse_event(MouseAction::Move, number_or_zero(*value, "x"),
                                              number_or_zero(*value, "y"), MouseButton::None, 0));
          !moved.ok())
        return std::move(moved).error();
      return PollStep::Again;
    };
    if (word == "through") {
      // The press would land on what holds the element, which is hidden or
      // takes no presses.
      const std::string why = event::text_member(*value, "why");
      if (!hovered) return move_there();
      last_reason = why == "hidden" ? "hidden (visibility), also with the pointer over it"
                    : why == "around"
                        ? "a press anywhere on it lands on what holds it (nothing of it is drawn "
                          "where it is measured, or a box that scrolls cuts it off)"
                        : "it takes no presses (pointer-events: none): a press there lands on "
                          "what holds it";
      return PollStep::NotYet;
    }
    if (word == "covered" && !hovered && !reach_only && value->contains("x")) return move_there();
    if (word == "covered") {
      last_reason = "covered";
      if (auto it = value->find("blocker"); it != value->end()) {
        last_reason += " by another element: " + json::write(*it);
      }
      last_reason += "; scroll or close the overlay first";
    } else if (word == "modal") {
      last_reason = "behind the page's open modal dialog; close the dialog first";
    } else if (word == "collapsed") {
      last_reason = kCollapsedWhy;
    } else if (word == "clipped") {
      last_reason =
          "hidden: outside the box of a container that clips it and that only the page "
          "scrolls (a carousel's window: use its own buttons)";
    } else {
      last_reason = word;
    }
    return PollStep::NotYet;
  };
  auto found = poll_tab(*this, tab, Clock::now() + milliseconds(actionability_timeout_ms_), look);
  if (!found.ok()) return std::move(found).error();
  if (!*found) {
    return err(ErrorKind::Timeout,
               "element '" + target.label + "' not actionable after " +
                   std::to_string(actionability_timeout_ms_) + "ms (last: " + last_reason +
                   "); the page may still be loading/moving, or the element is covered/absent");
  }
  return std::pair<double, double>(x, y);
}

Status CdpEngine::actionable_click(TabId tab, const ResolvedElement& target, MouseButton button,
                                   std::uint8_t click_count) {
  auto looked_up = tab_session(tab);
  if (!looked_up.ok()) return std::move(looked_up).error();
  TabSession& session = **looked_up;
  bool submits = false;
  bool blurs = false;
  const std::uint64_t begun = session.documents_begun.load(std::memory_order_acquire);
  const std::uint64_t committed = session.documents_committed.load(std::memory_order_acquire);
  QUILLET_ASSIGN_OR_RETURN(const auto point,
                           actionable_point(tab, session, target, &submits, false, true, &blurs));
  double x = point.first;
  double y = point.second;
  // A page that began or committed another document since the element was
  // found (one that reloads itself) would take the press on that one, or on
  // none: the click would be answered as given though nothing was pressed.
  intake();
  if (session.documents_begun.load(std::memory_order_acquire) != begun ||
      session.documents_committed.load(std::memory_order_acquire) != committed) {
    drop_snapshot(tab);
    return err(ErrorKind::Dom,
               "element '" + target.label +
                   "' was not pressed: the page began loading another document as the click was "
                   "about to be given (it reloads or redirects itself); " +
                   (target.by_letter ? "take a snapshot of it" : "look it up again") +
                   " once it holds still");
  }

  // A handler that opens a JavaScript dialog keeps the browser from answering
  // the input event until the dialog is closed; the click is done once the
  // dialog is open (it is the tab's pending dialog then).
  auto deliver = [&](std::string_view type, std::uint8_t count) {
    Json params = mouse_params(type, x, y, button, count, 0);
    params["pointerType"] = "mouse";
    return deliver_page_input(session, "Input.dispatchMouseEvent", params);
  };
  // The browser answers the press and the release once the page has handled
  // them: one that runs a long script of its own keeps the answer back. The
  // input went out all the same, which the bare command time-out hides.
  auto busy = [&](EngineError error, std::string_view what) {
    if (error.kind != ErrorKind::Timeout) return error;
    drop_snapshot(tab);
    return EngineError(ErrorKind::Timeout, "element '" + target.label + "' was " +
                                               std::string(what) +
                                               ", but the page had not finished handling it "
                                               "when the call's time ran out: a script of the "
                                               "page is still running");
  };
  // The pointer comes to the point before it presses there, as a mouse's
  // does: a canvas or a menu acts on the item its mousemove marked.
  {
    Json params = mouse_params("mouseMoved", x, y, MouseButton::None, 0, 0);
    params["pointerType"] = "mouse";
    auto moved = deliver_page_input(session, "Input.dispatchMouseEvent", params);
    if (!moved.ok()) return busy(std::move(moved).error(), "pointed at");
    if (*moved == InputDelivery::DialogOpened) {
      drop_snapshot(tab);
      return err(ErrorKind::Dom, "a javascript dialog opened as the pointer came onto element '" +
                                     target.label + "': accept or dismiss it, then click again");
    }
  }
  // A double click is two clicks, the second one counted as such: a page
  // sees a click for each press (a counter goes up twice, a box toggles back)
  // and then the dblclick, as from a mouse. A dialog the first one opens ends
  // it there.
  bool answered = false;
  // Why the release could not follow an element the press made the page
  // move; empty while it could.
  std::string missed;
  for (std::uint8_t count = 1; count <= std::max<std::uint8_t>(click_count, 1); ++count) {
    auto pressed = deliver("mousePressed", count);
    if (!pressed.ok()) return busy(std::move(pressed).error(), "pressed");
    answered = false;
    if (*pressed == InputDelivery::DialogOpened) break;
    // A press that takes the focus from a field runs its blur handlers, and a
    // check there may put an error line above the element before the
    // release: let go where it was pressed, the browser gives the click to
    // what holds both points. The pointer follows the element with the
    // button held, as a hand follows the button it pressed. Asked only then:
    // a press that moves no focus costs no look.
    if (blurs) {
      std::optional<Json> to = page_round_trip(session, Json{{"expression", kReleasePoint}});
      if (to && to->is_object() && to->contains("x")) {
        const double nx = number_or_zero(*to, "x");
        const double ny = number_or_zero(*to, "y");
        if (!close_to(nx, x) || !close_to(ny, y)) {
          x = nx;
          y = ny;
          Json params = mouse_params("mouseMoved", x, y, button, 0, button_bit(button));
          params["pointerType"] = "mouse";
          auto followed = deliver_page_input(session, "Input.dispatchMouseEvent", params);
          if (!followed.ok()) return busy(std::move(followed).error(), "pressed");
        }
      } else if (to && to->is_object()) {
        missed = event::text_member(*to, "err");
        if (auto it = to->find("blocker"); it != to->end()) missed += " by " + json::write(*it);
      }
    }
    auto released = deliver("mouseReleased", count);
    if (!released.ok()) {
      // A page that closes itself on the click (a window.close() in its
      // handler) may be gone before the browser answers the release: the
      // click was given, and its page is what it closed.
      if (released.error().kind == ErrorKind::TabNotFound) {
        drop_snapshot(tab);
        return {};
      }
      return busy(std::move(released).error(), "clicked");
    }
    answered = *released == InputDelivery::Answered;
    if (!answered || !missed.empty()) break;
  }
  std::optional<Json> landed;
  if (answered) {
    landed = settle_after_input(session, kPressLanded);
    session.focus_unsettled.store(true, std::memory_order_release);
  }

  drop_snapshot(tab);
  push_event(tab, PageEvent::DomChanged{});
  // A press on the text a code editor draws over its input reaches the
  // input only through the editor's handlers; one that gave it no focus
  // did not, and keys sent next would go elsewhere.
  if (landed && landed->is_string() && landed->get_ref<const std::string&>() == "unfocused") {
    return err(ErrorKind::Dom, "element '" + target.label +
                                   "' was pressed through the editor text drawn over it, but the "
                                   "focus did not go to it: the page handles presses there "
                                   "itself; focus it another way (type into it)");
  }
  if (!missed.empty()) {
    return err(ErrorKind::Dom, "element '" + target.label +
                                   "' moved as it was pressed (the field the press took the focus "
                                   "from changed the page as it lost it), and the release could "
                                   "not follow it: it is now " +
                                   missed + "; its click went to what held both points. " +
                                   (target.by_letter ? "Take a snapshot" : "Look it up again") +
                                   " and click again if it is still wanted");
  }
  // The page moved the element between the last look and the press: the
  // press went to what took its place, which the caller must hear of.
  if (landed && (landed->is_object() || landed->is_string())) {
    const std::string where =
        landed->is_string() ? "on what holds it" : "on another element: " + json::write(*landed);
    return err(ErrorKind::Dom, "element '" + target.label +
                                   "' moved as it was clicked: the press landed " + where +
                                   " (the page moves or re-sorts what it shows); " +
                                   (target.by_letter ? "take a snapshot" : "look it up again") +
                                   " and click again if it is still wanted");
  }
  // A submit the browser's own checks stopped sent nothing: the field it
  // stopped at and its message are the caller's to see. Read from the
  // document as it is, with no wait for a new one: a form that was sent
  // has nothing noted.
  if (submits && answered && button == MouseButton::Left) {
    if (auto stop = stopped_form(session)) {
      return err(ErrorKind::Dom, "the click on element '" + target.label +
                                     "' sent no form: the browser stopped it at " + *stop);
    }
  }
  return {};
}

std::optional<std::string> CdpEngine::stopped_form(const TabSession& session) {
  auto noted = page_call(session, "Runtime.evaluate",
                         Json{{"expression", "window.__zqInvalid||null"}, {"returnByValue", true}},
                         kShortEvalMs);
  std::optional<Json> stop = noted.ok() ? event::evaluate_result(*noted) : std::nullopt;
  if (!stop || !stop->is_object()) return std::nullopt;
  return "the field '" + debug::clipped(event::text_member(*stop, "field")) +
         "': " + debug::clipped(event::text_member(*stop, "message"));
}

bool CdpEngine::watches_form_before_enter(const TabSession& session) {
  static const std::string probe = scripts::fill(
      scripts::engines_cdp_enter_probe, {{"DEEP_FOCUS", scripts::engines_cdp_deep_focus},
                                         {"INVALID_NOTE", scripts::engines_cdp_invalid_note}});
  auto reply = page_call(session, "Runtime.evaluate",
                         Json{{"expression", probe}, {"returnByValue", true}}, kShortEvalMs);
  std::optional<Json> value = reply.ok() ? event::evaluate_result(*reply) : std::nullopt;
  return value && value->is_boolean() && value->get<bool>();
}

Result<std::pair<double, double>> CdpEngine::drop_point(
    const TabSession& session, const ResolvedElement& target,
    std::optional<std::pair<double, double>>& placed, const ResolvedElement* from) {
  const bool check = from != nullptr;
  const std::string shift =
      placed ? json::write(Json::array({placed->first, placed->second})) : std::string("null");
  const std::string script = with_prelude(scripts::fill(
      scripts::engines_cdp_drop_point, {{"LETTER", letter_literal(target.letter)},
                                        {"FROM", check ? letter_literal(from->letter) : "null"},
                                        {"PLACED", shift},
                                        {"DESCRIBED", scripts::engines_cdp_described},
                                        {"DRAWN_TEXT", scripts::engines_cdp_drawn_text},
                                        {"FRAME_OFFSET", scripts::engines_cdp_frame_offset}}));
  auto reply = page_call(session, "Runtime.evaluate",
                         Json{{"expression", script}, {"returnByValue", true}}, kGeometryProbeMs);
  if (!reply.ok()) return std::move(reply).error();
  std::optional<Json> value = event::evaluate_result(*reply);
  if (!value || !value->is_object())
    return err(ErrorKind::Dom, "element '" + target.label + "' not found in page");
  const double x = number_or_zero(*value, "x");
  const double y = number_or_zero(*value, "y");
  if (!placed) {
    placed.emplace(0.0, 0.0);
    if (auto it = value->find("placed"); it != value->end() && it->is_array() && it->size() == 2 &&
                                         (*it)[0].is_number() && (*it)[1].is_number()) {
      placed.emplace((*it)[0].get<double>(), (*it)[1].get<double>());
    }
  }
  if (check) {
    // A release outside the viewport, or over what covers the target, drops
    // nothing there, and the drag would read as done.
    const double width = number_or_zero(*value, "vw");
    const double height = number_or_zero(*value, "vh");
    if (width > 0 && height > 0 && !(x >= 0 && y >= 0 && x < width && y < height)) {
      return err(ErrorKind::Dom, "the drop target '" + target.label +
                                     "' is outside the viewport (its centre at " +
                                     json::write(Json(x)) + "," + json::write(Json(y)) + " of " +
                                     std::to_string(static_cast<long>(width)) + "x" +
                                     std::to_string(static_cast<long>(height)) +
                                     ") with what is dragged in view: a drag reaches only what "
                                     "shows with it; nothing was dragged");
    }
    if (auto it = value->find("blocker"); it != value->end() && it->is_object()) {
      return err(ErrorKind::Dom,
                 "the drop target '" + target.label +
                     "' is covered at its centre by another element: " + json::write(*it) +
                     "; the release would land there: nothing was dragged");
    }
  }
  return std::pair<double, double>(x, y);
}

Status CdpEngine::drag(TabId tab, const ElementRef& from, const ElementRef& to) {
  QUILLET_ASSIGN_OR_RETURN(ResolvedElement from_letter, resolve_element(tab, from));
  QUILLET_ASSIGN_OR_RETURN(ResolvedElement to_letter, resolve_element(tab, to));
  auto looked_up = tab_session(tab);
  if (!looked_up.ok()) return std::move(looked_up).error();
  TabSession& session = **looked_up;

  // A press on an element that still moves (a list animating its last
  // change) is one the page may ignore: the source must stand still, as for
  // a click. The target need not be clickable, only there.
  QUILLET_TRY(wait_actionable(tab, session, to_letter));
  QUILLET_ASSIGN_OR_RETURN(const auto start, actionable_point(tab, session, from_letter));
  // What places the target for good is measured before the press, so that
  // what the drag itself makes the page move is told from it.
  std::optional<std::pair<double, double>> placed;
  QUILLET_ASSIGN_OR_RETURN(auto end, drop_point(session, to_letter, placed, &from_letter));
  // A hand dropping onto an item comes to rest just past its middle: lists
  // that reorder take an item moving down only once the pointer is over the
  // lower half of the one it passes, and one moving up over its upper half
  // (a pointer exactly on the middle, or half a pixel short of it as the
  // browser cuts it to whole pixels, moved nothing). A pixel past it along
  // the way the pointer came keeps it on the element.
  const double way_x = end.first - start.first, way_y = end.second - start.second;
  const auto past_middle = [&](std::pair<double, double> at) {
    if (std::abs(way_x) >= 1) at.first += way_x > 0 ? 1 : -1;
    if (std::abs(way_y) >= 1) at.second += way_y > 0 ? 1 : -1;
    return at;
  };
  end = past_middle(end);

  auto mouse = [&](MouseAction kind, std::pair<double, double> at, MouseButton button,
                   std::uint8_t clicks) {
    return dispatch_input(tab, mouse_event(kind, at.first, at.second, button, clicks));
  };
  // A list may take the drop only after it has played its drop animation,
  // or on a timer its release handlers set: the caller's next read must find
  // the new order, not the old.
  auto release_at = [&](std::pair<double, double> at) -> Status {
    static const std::string watch = handler_timers_watch(
        {"pointerup", "mouseup", "click", "drop", "dragend", "transitionend", "animationend"},
        kDropSettleMost, kDropTimerLate);
    auto armed = eval_string(tab, watch);
    QUILLET_TRY(mouse(MouseAction::Up, at, MouseButton::Left, 1));
    settle_after_drop(tab, armed.ok() && *armed == Json(true));
    drop_snapshot(tab);
    push_event(tab, PageEvent::DomChanged{});
    return {};
  };
  // A hand comes to the element, presses, and crosses the distance with the
  // button held: a page starts a drag only past its threshold, and an HTML5
  // drop target accepts only after the pointer moved over it.
  QUILLET_TRY(mouse(MouseAction::Move, start, MouseButton::None, 0));
  QUILLET_TRY(mouse(MouseAction::Down, start, MouseButton::Left, 1));
  for (const auto& point : engine::drag_path(start, end)) {
    if (auto moved = mouse(MouseAction::Move, point, MouseButton::Left, 0); !moved.ok()) {
      // Leave no button held on the page behind a failed move.
      (void)mouse(MouseAction::Up, point, MouseButton::Left, 1);
      return moved;
    }
  }
  // A hand rests on the target before it lets go, and lists that reorder
  // under the pointer take it in at their own pace: on a timer (every 50 ms,
  // as those that emulate drag and drop), or not again for a while after
  // each change. The pointer stays on the target, following it as the list
  // makes room, for a few of the page's frames (50 ms each at most, for a
  // page that draws none).
  //
  // A target that the drag carries (a marker on a map that it pans) moves
  // on along the pointer's way, as far as the pointer went, once the page
  // has drawn the move: chased, it would move on ahead, out of the viewport.
  // The pointer then stays where it aimed. A list making room moves its
  // items against the pointer's way, or across it.
  //
  // A list that moves the dragged element itself into the slot under the
  // pointer (the target going where it was) has taken the move: the pointer
  // stays on it.
  const auto stood = end;
  bool follows = true;
  auto source_holds = [&](std::pair<double, double> at) {
    const std::string script =
        with_prelude(scripts::fill(scripts::engines_cdp_drag_source_at,
                                   {{"LETTER", letter_literal(from_letter.letter)},
                                    {"X", json::write(Json(at.first))},
                                    {"Y", json::write(Json(at.second))},
                                    {"FRAME_OFFSET", scripts::engines_cdp_frame_offset}}));
    auto held = eval_string(tab, script);
    return held.ok() && held->is_boolean() && held->get<bool>();
  };
  auto follow = [&]() -> std::optional<std::pair<double, double>> {
    if (!follows) return std::nullopt;
    if (source_holds(end)) return std::nullopt;
    auto at = drop_point(session, to_letter, placed);
    if (!at.ok()) return std::nullopt;
    *at = past_middle(*at);
    const double px = end.first - start.first, py = end.second - start.second;
    const double tx = at->first - stood.first, ty = at->second - stood.second;
    const double way = px * px + py * py;
    if (way > kCarriedLeastMove * kCarriedLeastMove && tx * px + ty * py > way / 2) {
      follows = false;
      return std::nullopt;
    }
    return *at;
  };
  for (int frame = 0; frame < kDragRestFrames; ++frame) {
    if (auto at = follow()) end = *at;
    if (auto held = mouse(MouseAction::Move, end, MouseButton::Left, 0); !held.ok()) {
      (void)mouse(MouseAction::Up, end, MouseButton::Left, 1);
      return held;
    }
    (void)eval_string(tab, std::string(scripts::engine_next_frame));
  }
  // The page may have moved the target while the pointer rested (a list
  // making room): follow it before releasing.
  auto now = follow();
  if (now && (!close_to(now->first, end.first) || !close_to(now->second, end.second))) {
    for (const auto& point : engine::drag_path(end, *now)) {
      if (auto moved = mouse(MouseAction::Move, point, MouseButton::Left, 0); !moved.ok()) {
        (void)mouse(MouseAction::Up, point, MouseButton::Left, 1);
        return moved;
      }
    }
    end = *now;
  }
  return release_at(end);
}

void CdpEngine::settle_after_drop(TabId tab, bool timers_armed) {
  static const std::string settle = scripts::fill(
      scripts::engines_cdp_settle, {{"ANIMATIONS", scripts::engines_cdp_animations},
                                    {"NATIVE_PROMISE", scripts::engines_cdp_native_promise},
                                    {"SCRIPTS_OFF", scripts::engines_cdp_scripts_off}});
  const auto look = [](bool start) {
    return scripts::fill(scripts::engines_cdp_drop_settle,
                         {{"START", start ? "true" : "false"},
                          {"SETTLE", settle},
                          {"SLICE_MS", std::to_string(kDropSettleSliceMs)},
                          {"NATIVE_PROMISE", scripts::engines_cdp_native_promise}});
  };
  static const std::string first = look(true);
  static const std::string again = look(false);
  const auto until = Clock::now() + kDropSettleMost;
  for (bool start = true; Clock::now() < until; start = false) {
    auto settled = eval_string(tab, start ? first : again);
    if (!settled.ok() || *settled != Json(false)) break;
  }
  if (timers_armed) {
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
    wait_handler_timers(*this, tab, std::max(left, milliseconds(0)));
  }
}

Status CdpEngine::wait_focused(TabId tab, milliseconds timeout, const std::string& label,
                               char letter) {
  const std::string check = focus_check(letter);
  auto focused = poll_tab(*this, tab, Clock::now() + timeout, [&]() -> Result<PollStep> {
    auto value = eval_string(tab, check);
    return value.ok() && value->is_boolean() && value->get<bool>() ? PollStep::Done
                                                                   : PollStep::NotYet;
  });
  if (!focused.ok()) return std::move(focused).error();
  if (!*focused)
    return err(ErrorKind::Timeout, label + " timed out after " + duration_text(timeout));
  return {};
}

namespace {

// The element action script's answer: "notfound" is its one failure, and
// {"error": ...} one thrown on the way (a page's value setter that throws, a
// built-in the page locked): the element may be left half done, never done.
Status action_outcome(const Result<Json>& value) {
  if (!value.ok()) return value.error();
  if (value->is_string() && value->get_ref<const std::string&>() == "notfound") {
    return err(ErrorKind::Dom, "element not found in page");
  }
  if (value->is_object() && value->size() == 1) {
    if (auto thrown = value->find("error"); thrown != value->end()) {
      return err(ErrorKind::Evaluate,
                 "element action failed: the page's script threw: " +
                     (thrown->is_string() ? debug::clipped(thrown->get<std::string>())
                                          : debug::value(*thrown)));
    }
  }
  return {};
}

// What a field of `type` takes, for the message of a value it turned down.
// Whether `text` has the shape `shape`, where each '9' stands for a digit.
bool shaped(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (shape[i] == '9' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

// A time of day as a time field's value: hh:mm, hh:mm:ss or hh:mm:ss.sss.
bool time_value(std::string_view t) {
  if (shaped(t, "99:99") || shaped(t, "99:99:99")) return true;
  return t.size() > 9 && t.size() <= 12 && shaped(t.substr(0, 9), "99:99:99.") &&
         shaped(t.substr(9), std::string(t.size() - 9, '9'));
}

// The form of a month, week, time or date-and-time field's own value that
// `text` is written in (yyyy-Www for a week field, say), or none where it is
// not in that form.
std::optional<std::string_view> value_form_of(std::string_view type, std::string_view text) {
  // A year of four to six digits leads each form but the time's.
  std::size_t year = 0;
  while (year < text.size() && std::isdigit(static_cast<unsigned char>(text[year]))) ++year;
  const bool dated = year >= 4 && year <= 6;
  const std::string_view rest = text.substr(year);
  if (type == "month" && dated && shaped(rest, "-99")) return "yyyy-mm";
  if (type == "week" && dated && shaped(rest, "-W99")) return "yyyy-Www";
  if (type == "time" && time_value(text)) return "hh:mm";
  if (type == "datetime-local" && dated && rest.size() > 7 &&
      shaped(rest.substr(0, 7), "-99-99T") && time_value(rest.substr(7)))
    return "yyyy-mm-ddThh:mm";
  return std::nullopt;
}

std::string value_form(const std::string& type) {
  static constexpr std::pair<std::string_view, std::string_view> kForms[] = {
      {"date", "a date field takes yyyy-mm-dd"},
      {"time", "a time field takes hh:mm or hh:mm:ss"},
      {"datetime-local", "a date and time field takes yyyy-mm-ddThh:mm"},
      {"month", "a month field takes yyyy-mm"},
      {"week", "a week field takes yyyy-Www"},
      {"number", "a number field takes a number"},
      {"range", "a range field takes a number"},
      {"color", "a color field takes #rrggbb"},
      {"select-one", "a select takes the value of one of its options"},
      {"select-multiple", "a select takes the value of one of its options"},
  };
  for (const auto& [name, form] : kForms) {
    if (type == name) return std::string(form);
  }
  return "the " + debug::clipped(type) + " field takes no such value";
}

// What the element action answers for an element the action cannot change:
// {cannot: tag name} where the element takes no value or shows no checked
// state, {refused: field type} where the field turned the value down,
// {reverted: "input" or "change"} where the page put the old value back as
// it handled that event, {changed: value} where it put a number field to
// another number, and {kept: state} where the page kept a box as it was
// after the click. {press: true} (set_checked) or {press: tag name} (typing)
// asks the engine to press the element as a user does, then to read the box
// again or look where the focus went.
enum class Acting { Fill, Check, Type };

// {inert: "modal"} is an element outside the modal dialog the page has open;
// {inert: "inert"} one the page shut off itself.
EngineError inert_element(const Json& why, const std::string& label, std::string_view nothing) {
  if (why.is_string() && why.get_ref<const std::string&>() == "modal") {
    return err(ErrorKind::Dom, "element '" + label +
                                   "' is behind the page's open modal dialog (close the dialog "
                                   "first): " +
                                   std::string(nothing));
  }
  return err(ErrorKind::Dom, "element '" + label +
                                 "' is inert (the page shut it off, as behind its own modal): " +
                                 std::string(nothing));
}

// {elsewhere: tag name}: the page gave the focus the element was given to
// another element straight away (a dialog over it that traps the focus).
EngineError focus_elsewhere(const Json& tag_name, const std::string& label,
                            std::string_view nothing) {
  const std::string tag = tag_name.is_string() ? debug::clipped(tag_name.get<std::string>()) : "?";
  return err(ErrorKind::Dom, "element '" + label +
                                 "' did not take the focus: the page gave it to a <" + tag +
                                 "> instead (a dialog open over it?): " + std::string(nothing));
}

Status refused_outcome(const Result<Json>& value, const std::string& label, Acting acting) {
  QUILLET_TRY(action_outcome(value));
  if (!value->is_object()) return {};
  const char* nothing = acting == Acting::Type    ? "nothing was typed"
                        : acting == Acting::Check ? "nothing was changed"
                                                  : "nothing was filled";
  if (value->contains("disabled")) {
    return err(ErrorKind::Dom, "element '" + label + "' is disabled: " + nothing);
  }
  if (auto inert = value->find("inert"); inert != value->end())
    return inert_element(*inert, label, nothing);
  if (value->contains("readonly")) {
    return err(ErrorKind::Dom, "element '" + label + "' is read-only: " + nothing);
  }
  if (value->contains("nofocus")) {
    return err(ErrorKind::Dom,
               "element '" + label + "' did not take the focus (not focusable): " + nothing);
  }
  if (auto elsewhere = value->find("elsewhere"); elsewhere != value->end())
    return focus_elsewhere(*elsewhere, label, nothing);
  if (auto inside = value->find("focusinside"); inside != value->end()) {
    const std::string tag = inside->is_string() ? debug::clipped(inside->get<std::string>()) : "?";
    return err(ErrorKind::Dom, "element '" + label + "' takes no text: the focus is on a <" + tag +
                                   "> inside it, which the keys would reach: " + nothing +
                                   "; name the text field itself");
  }
  const bool checking = acting == Acting::Check;
  if (auto cannot = value->find("cannot"); cannot != value->end()) {
    const std::string tag = cannot->is_string() ? debug::clipped(cannot->get<std::string>()) : "?";
    if (checking) {
      return err(ErrorKind::Dom, "element '" + label + "' has no checked state: a <" + tag +
                                     "> is not a checkbox or radio and has no aria-checked");
    }
    return err(ErrorKind::Dom, "element '" + label + "' cannot be " +
                                   (acting == Acting::Type ? "typed into" : "filled") + ": a <" +
                                   tag + "> is not a text field or an editable region");
  }
  if (auto most = value->find("toolong"); most != value->end() && most->is_number_unsigned()) {
    return err(ErrorKind::InvalidArgument, "element '" + label + "' takes at most " +
                                               std::to_string(most->get<std::uint64_t>()) +
                                               " characters (its maxlength): " + nothing);
  }
  if (auto reverted = value->find("reverted"); reverted != value->end()) {
    const bool on_change =
        reverted->is_string() && reverted->get_ref<const std::string&>() == "change";
    return err(ErrorKind::InvalidArgument,
               "element '" + label +
                   "' refused the value: the page put back what the field held (its " +
                   (on_change ? "change" : "input") + " handler turned the value down)");
  }
  if (auto changed = value->find("changed"); changed != value->end()) {
    const std::string now = changed->is_string() ? changed->get<std::string>() : std::string();
    return err(ErrorKind::InvalidArgument,
               "element '" + label + "' refused the value: the page " +
                   (now.empty() ? "emptied it" : "changed it to " + debug::clipped(now)) +
                   " (its handlers hold the number to limits of their own)");
  }
  if (auto refused = value->find("refused"); refused != value->end()) {
    const std::string type = refused->is_string() ? refused->get<std::string>() : std::string();
    return err(ErrorKind::InvalidArgument,
               "element '" + label + "' refused the value (left as it was): " + value_form(type));
  }
  if (auto offscale = value->find("offscale"); offscale != value->end() && offscale->is_object()) {
    const auto text_of = [&](const char* key) {
      auto it = offscale->find(key);
      return it != offscale->end() && it->is_string() ? debug::clipped(it->get<std::string>())
                                                      : std::string("?");
    };
    return err(ErrorKind::InvalidArgument,
               "element '" + label + "' refused the value (left as it was): the slider holds " +
                   text_of("min") + " to " + text_of("max") + " in steps of " + text_of("step") +
                   ", and the nearest value it holds is " + text_of("nearest"));
  }
  if (auto kept = value->find("kept"); kept != value->end() && kept->is_boolean()) {
    return err(ErrorKind::Dom, "element '" + label + "' stayed " +
                                   (kept->get<bool>() ? "checked" : "unchecked") +
                                   ": the page did not take the click (disabled, or a handler "
                                   "refused it)");
  }
  return {};
}

// A selection the page refused answers the values the select offers.
Status selection_outcome(const Result<Json>& value, const std::string& wanted,
                         const std::string& label) {
  QUILLET_TRY(action_outcome(value));
  if (!value->is_object()) return {};
  if (value->contains("disabled"))
    return err(ErrorKind::Dom, "element '" + label + "' is disabled: nothing was selected");
  if (auto inert = value->find("inert"); inert != value->end())
    return inert_element(*inert, label, "nothing was selected");
  if (auto elsewhere = value->find("elsewhere"); elsewhere != value->end())
    return focus_elsewhere(*elsewhere, label, "nothing was selected");
  if (value->contains("optionDisabled"))
    return err(ErrorKind::Dom, "option '" + debug::clipped(wanted) + "' of element '" + label +
                                   "' is disabled: nothing was selected");
  if (auto other = value->find("notselect"); other != value->end()) {
    const std::string tag = other->is_string() ? debug::clipped(other->get<std::string>()) : "?";
    return err(ErrorKind::Dom, "element '" + label + "' is not a select but a <" + tag +
                                   ">: choose from it by clicking it, then its option");
  }
  if (auto kept = value->find("putback"); kept != value->end()) {
    const std::string now = kept->is_string() ? kept->get<std::string>() : std::string();
    return err(ErrorKind::InvalidArgument,
               "element '" + label + "' refused option '" + debug::clipped(wanted) +
                   "': the page put back " +
                   (now.empty() ? "no choice" : "'" + debug::clipped(now) + "'") +
                   " (its change handler turned the choice down)");
  }
  auto options = value->find("options");
  if (options == value->end() || !options->is_array()) return {};
  std::string listed = "[";
  for (const auto& option : *options) {
    if (listed.size() > 1) listed += ", ";
    listed += debug::quoted(option.is_string() ? option.get_ref<const std::string&>()
                                               : json::write(option));
  }
  listed += "]";
  return err(ErrorKind::InvalidArgument,
             "option '" + debug::clipped(wanted) + "' not in " + debug::clipped(listed));
}

}  // namespace

Status CdpEngine::click(TabId tab, const ElementRef& target) {
  QUILLET_ASSIGN_OR_RETURN(ResolvedElement element, resolve_element(tab, target));
  return actionable_click(tab, element, MouseButton::Left, 1);
}

Status CdpEngine::double_click(TabId tab, const ElementRef& target) {
  QUILLET_ASSIGN_OR_RETURN(ResolvedElement element, resolve_element(tab, target));
  return actionable_click(tab, element, MouseButton::Left, 2);
}

Status CdpEngine::right_click(TabId tab, const ElementRef& target) {
  QUILLET_ASSIGN_OR_RETURN(ResolvedElement element, resolve_element(tab, target));
  return actionable_click(tab, element, MouseButton::Right, 1);
}

Status CdpEngine::select_again(TabSession& session, TabId tab) {
  auto kept = eval_value(tab, select_again_script());
  if (!kept.ok() || !kept->is_boolean() || kept->get<bool>()) return {};
  return select_all_keys(session);
}

Status CdpEngine::select_all_keys(TabSession& session) {
  Modifiers control;
  control.ctrl = true;
  return dispatch_input_to(session, InputEvent::Key{KeyAction::Press, "a", "KeyA", control, ""});
}

std::optional<std::string> CdpEngine::date_in_shown_order(TabId tab, const std::string& text) {
  // yyyy-mm-dd, with a year of four to six digits as the field allows.
  const std::size_t dash = text.find('-');
  if (dash < 4 || dash > 6 || text.size() != dash + 6 || text[dash + 3] != '-') return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != dash && i != dash + 3 && !std::isdigit(static_cast<unsigned char>(text[i])))
      return std::nullopt;
  }
  auto order = eval_value(tab, kDateOrder);
  if (!order.ok() || !order->is_string()) return std::nullopt;
  const std::string& letters = order->get_ref<const std::string&>();
  std::string year = text.substr(0, dash), month = text.substr(dash + 1, 2),
              day = text.substr(dash + 4, 2);
  std::string keys;
  for (char part : letters)
    keys += part == 'y' ? year : part == 'm' ? month : part == 'd' ? day : "";
  if (keys.size() < 8 || letters.size() != 3) return std::nullopt;
  return keys;
}

Result<bool> CdpEngine::replace_selection(TabSession& session, const std::string& text) {
  if (text.empty()) {
    QUILLET_TRY(dispatch_input_to(
        session, InputEvent::Key{KeyAction::Press, "Backspace", "Backspace", Modifiers{}, ""}));
    return session.dialog_open.load(std::memory_order_acquire);
  }
  // An input handler that opens a dialog holds the reply until it closes:
  // the text was delivered once the dialog is open.
  auto inserted = deliver_page_input(session, "Input.insertText", Json{{"text", text}});
  if (!inserted.ok()) return std::move(inserted).error();
  return *inserted == InputDelivery::DialogOpened;
}

// An action whose handler opened a dialog was delivered: a click that opens
// one is done once it is open, and so is a fill whose input handler does.
Result<Json> CdpEngine::run_action(TabId tab, const TabSession& session,
                                   const std::string& script) {
  const std::uint64_t opened = dialogs_opened(session);
  auto value = eval_value(tab, script);
  if (!value.ok() && dialogs_opened(session) != opened) return Json{{"dialog", true}};
  return value;
}

namespace {

bool answered_dialog(const Json& value) { return answered_true(value, "dialog"); }

// Typing stopped by a dialog the page opened.
EngineError typing_cut_by_dialog(const std::string& label, std::string_view when) {
  return err(ErrorKind::Dom, "a javascript dialog opened " + std::string(when) + " in element '" +
                                 label + "': accept or dismiss it, then type the rest");
}

}  // namespace

Status CdpEngine::fill(TabId tab, const ElementRef& target, const std::string& value) {
  QUILLET_ASSIGN_OR_RETURN(ResolvedElement element, resolve_element(tab, target));
  const char letter = element.letter;
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  QUILLET_TRY(wait_actionable(tab, *session, element));
  auto acted = run_action(tab, *session, element_action(letter, "fill", json::quoted(value)));
  // A select's value no user could choose is refused as select_option refuses it.
  if (acted.ok() && acted->is_object() &&
      (acted->contains("options") || acted->contains("optionDisabled") ||
       acted->contains("putback")))
    return selection_outcome(acted, value, element.label);
  QUILLET_TRY(refused_outcome(acted, element.label, Acting::Fill));
  drop_snapshot(tab);
  if (answered_true(*acted, "combobox")) return settle_combobox(tab, element, value);
  if (!answered_edit(*acted)) return {};
  // An editable region: its contents are selected and the text replaces them.
  QUILLET_TRY(close_open_picker(*session, *acted));
  if (answered_true(*acted, "fresh")) QUILLET_TRY(select_again(*session, tab));
  if (answered_true(*acted, "selectAll")) {
    QUILLET_TRY(select_all_keys(*session));
    (void)eval_value(tab, kArmTyped);
  }
  QUILLET_ASSIGN_OR_RETURN(const bool dialog, replace_selection(*session, value));
  drop_snapshot(tab);
  if (dialog) return {};
  auto taken = eval_string(tab, input_taken_script());
  if (!taken.ok()) return std::move(taken).error();
  if (taken->is_string() && taken->get_ref<const std::string&>() != value) {
    return err(ErrorKind::Dom, "element '" + element.label +
                                   "' did not take the text (the page turned the edit down): "
                                   "nothing was filled");
  }
  // The region must hold the value now. An emptying the first Backspace
  // left part-done (a date segment takes one digit off a key) goes on a key
  // at a time while each takes something off; a region that kept part of its
  // old text (an editor with a selection of its own) is selected as a user
  // selects it and filled once more. One that still does not hold the value
  // is told, with what it shows.
  const std::string want = json::quoted(value);
  const auto script = [&](std::string_view mode, const Json& prev) {
    return scripts::fill(scripts::engines_cdp_region_text,
                         {{"NATIVE_PROMISE", scripts::engines_cdp_native_promise},
                          {"SCRIPTS_OFF", scripts::engines_cdp_scripts_off},
                          {"MODE", json::quoted(mode)},
                          {"WANT", want},
                          {"PREV", json::write(prev)}});
  };
  // What the region shows once the page drew the last key or text: it is
  // given a while to hold the value, or (after `prev`) to show anything else.
  const auto look = [&](const Json& prev) -> Result<Json> {
    const std::string looking = script("look", prev);
    Json seen;
    QUILLET_TRY(poll_tab(*this, tab, Clock::now() + kRegionDrawnWithin, [&]() -> Result<PollStep> {
      QUILLET_ASSIGN_OR_RETURN(seen, eval_value(tab, looking));
      if (!seen.is_object() || answered_true(seen, "done")) return PollStep::Done;
      if (!prev.is_null() && event::text_member(seen, "raw") != prev.get<std::string>())
        return PollStep::Done;
      return PollStep::Again;
    }));
    return seen;
  };
  const auto held = [](const Json& seen) { return event::text_member(seen, "shows"); };
  const auto settled = [](const Json& seen) {
    return !seen.is_object() || answered_true(seen, "done");
  };
  QUILLET_ASSIGN_OR_RETURN(Json seen, look(Json()));
  if (settled(seen)) return {};
  if (value.empty()) {
    // A date segment takes a Backspace as its last digit off (11 to 1), and
    // shows its placeholder only once the number is gone: the keys go on
    // while each takes something off, and while the segment keeps the focus
    // (an empty one hands it to the segment before, whose digits the next
    // key would take).
    std::string raw = event::text_member(seen, "raw");
    std::size_t most = 2;
    for (std::size_t i = 0; i < raw.size(); i += decode_utf8(raw, i).len) ++most;
    for (std::size_t pressed = 0; pressed < std::min<std::size_t>(most, kMostBackspacesClearing) &&
                                  answered_true(seen, "focused");
         ++pressed) {
      QUILLET_ASSIGN_OR_RETURN(const bool opened, replace_selection(*session, ""));
      drop_snapshot(tab);
      if (opened) return {};
      QUILLET_ASSIGN_OR_RETURN(seen, look(Json(raw)));
      if (settled(seen)) return {};
      if (event::text_member(seen, "raw") == raw) break;
      raw = event::text_member(seen, "raw");
    }
    return err(ErrorKind::Dom, "element '" + element.label + "' still shows " +
                                   debug::quoted(held(seen)) +
                                   " after Backspace: it was not cleared");
  }
  // An editor that keeps a selection of its own (Draft.js after a word of
  // it was chosen) replaced only that with the text, the rest of its old
  // text kept. It is given the focus, its whole text is chosen by the
  // select-all key a user presses, and a frame or two later, once the editor
  // took that selection in, the text goes in once more.
  QUILLET_ASSIGN_OR_RETURN(Json refocused, eval_value(tab, script("focus", Json())));
  if (refocused.is_boolean() && refocused.get<bool>()) {
    QUILLET_TRY(select_all_keys(*session));
    (void)eval_value(tab, script("frame", Json()));
    QUILLET_ASSIGN_OR_RETURN(const bool opened, replace_selection(*session, value));
    drop_snapshot(tab);
    if (opened) return {};
    QUILLET_ASSIGN_OR_RETURN(seen, look(Json()));
    if (settled(seen)) return {};
  }
  return err(ErrorKind::Dom, "element '" + element.label + "' holds " + debug::quoted(held(seen)) +
                                 " after the fill, not the value: the editor kept part of its "
                                 "old text");
}

Status CdpEngine::close_open_picker(TabSession& session, const Json& acted) {
  // A picker another field opened (a colour or date field pressed before)
  // takes every key until it closes: Escape, which goes to it, closes it
  // and leaves its field as it was.
  if (!answered_true(acted, "picker")) return {};
  return dispatch_input_to(session,
                           InputEvent::Key{KeyAction::Press, "Escape", "Escape", Modifiers{}, ""});
}

Status CdpEngine::settle_combobox(TabId tab, const ResolvedElement& element,
                                  const std::string& value) {
  const auto script = [&](std::string_view mode) {
    const std::string mode_literal = json::quoted(mode);
    const std::string value_literal = json::quoted(value);
    const std::string letter = letter_literal(element.letter);
    return with_prelude(scripts::fill(scripts::engines_cdp_combobox_choice,
                                      {{"SHOWN_TEXT", scripts::engines_cdp_shown_text},
                                       {"FRAME_OFFSET", scripts::engines_cdp_frame_offset},
                                       {"LETTER", letter},
                                       {"MODE", mode_literal},
                                       {"VALUE", value_literal}}));
  };
  const std::string chosen_script = script("chosen");
  const auto chosen = [&]() -> Result<std::string> {
    QUILLET_ASSIGN_OR_RETURN(Json now, eval_value(tab, chosen_script));
    return now.is_string() ? now.get<std::string>() : std::string();
  };
  // Waits a little for what the box shows to change from `was`; answers
  // what it shows then.
  const auto shown_after = [&](const std::string& was, const auto& done) -> Result<std::string> {
    std::string now = was;
    QUILLET_TRY(poll_tab(*this, tab, Clock::now() + kChoiceShownWithin, [&]() -> Result<PollStep> {
      QUILLET_ASSIGN_OR_RETURN(now, chosen());
      return done(now) ? PollStep::Done : PollStep::NotYet;
    }));
    return now;
  };
  const auto key = [&](const char* name) {
    return dispatch_input(tab, InputEvent::Key{KeyAction::Press, name, name, Modifiers{}, ""});
  };
  if (value.empty()) {
    // The fill emptied the search box; the choice drawn beside it goes as
    // a user takes it off, by Backspace in the empty box: a single value at
    // once, tags one at a time. A widget whose Backspace takes nothing off
    // (a select that must hold a value) keeps its choice, which is told.
    QUILLET_ASSIGN_OR_RETURN(std::string shown, chosen());
    if (!shown.empty()) {
      auto focused = eval_string(tab, focus_check(element.letter));
      if (!focused.ok() || !focused->is_boolean() || !focused->get<bool>()) {
        return err(ErrorKind::Dom, "element '" + element.label + "' still shows " +
                                       debug::quoted(shown) +
                                       " chosen and lost the focus before it could be cleared");
      }
    }
    for (int taken = 0; !shown.empty() && taken < kMostTagsCleared; ++taken) {
      QUILLET_TRY(key("Backspace"));
      QUILLET_ASSIGN_OR_RETURN(
          std::string now, shown_after(shown, [&](const std::string& s) { return s != shown; }));
      if (now == shown) break;
      shown = std::move(now);
    }
    drop_snapshot(tab);
    push_event(tab, PageEvent::DomChanged{});
    if (shown.empty()) return {};
    return err(ErrorKind::Dom, "element '" + element.label + "' still shows " +
                                   debug::quoted(shown) +
                                   " chosen: Backspace in its empty box did not clear it (the "
                                   "widget keeps a choice); press its own clear button, or "
                                   "choose another option");
  }
  // The text typed opened the box's list: the option that reads as the
  // value is chosen from it. A list that comes late (a lookup as the page
  // hears the text) is waited for where a select is drawn around the box,
  // which takes nothing but a choice, and where the list is open with no
  // option yet, or says it loads; a free-text box that offers others is
  // looked at once.
  const std::string option_script = script("option");
  Json found;
  QUILLET_TRY(poll_tab(*this, tab, Clock::now() + kOptionsComeWithin, [&]() -> Result<PollStep> {
    QUILLET_ASSIGN_OR_RETURN(found, eval_value(tab, option_script));
    if (!found.is_object() || found.contains("x")) return PollStep::Done;
    return answered_true(found, "drawn") || answered_true(found, "pending") ? PollStep::NotYet
                                                                            : PollStep::Done;
  }));
  if (!found.is_object()) return {};
  if (!found.contains("x")) {
    if (!answered_true(found, "drawn")) return {};
    std::string offered;
    if (auto options = found.find("options"); options != found.end() && options->is_array()) {
      for (const Json& option : *options) {
        if (!option.is_string()) continue;
        offered += (offered.empty() ? "" : ", ") + debug::quoted(option.get<std::string>());
      }
    }
    return err(
        ErrorKind::Dom,
        "element '" + element.label + "' is a select drawn as a combobox, and no option " +
            "of its list reads " + debug::quoted(value) +
            (offered.empty() ? std::string(" (it shows none)") : " (it shows " + offered + ")") +
            ": nothing was chosen; fill it with one of them");
  }
  const std::string text = event::text_member(found, "text");
  auto was = chosen();
  const std::string before = was.ok() ? *was : std::string();
  if (answered_true(found, "active")) {
    QUILLET_TRY(key("Enter"));
  } else {
    const double x = number_or_zero(found, "x"), y = number_or_zero(found, "y");
    QUILLET_TRY(dispatch_input(tab, mouse_event(MouseAction::Move, x, y, MouseButton::None, 0)));
    QUILLET_TRY(dispatch_input(tab, mouse_event(MouseAction::Down, x, y, MouseButton::Left, 1)));
    QUILLET_TRY(dispatch_input(tab, mouse_event(MouseAction::Up, x, y, MouseButton::Left, 1)));
  }
  drop_snapshot(tab);
  push_event(tab, PageEvent::DomChanged{});
  // The box shows the option it took: as its choice drawn beside it (among
  // its tags), as its own text, or as a chip of its widget that draws its
  // words where the text beside the box is not read (a shadow root).
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string wanted = lower(text);
  const std::string chip_script = script("chip");
  bool chip = false;
  QUILLET_ASSIGN_OR_RETURN(std::string shows, shown_after(before, [&](const std::string& s) {
                             if (lower(s).find(wanted) != std::string::npos) return true;
                             auto drawn = eval_value(tab, chip_script);
                             chip = drawn.ok() && drawn->is_boolean() && drawn->get<bool>();
                             return chip;
                           }));
  if (chip || lower(shows).find(wanted) != std::string::npos) return {};
  return err(ErrorKind::Dom, "element '" + element.label + "': its option " + debug::quoted(text) +
                                 " was pressed, but it shows " + debug::quoted(shows) +
                                 ", not the option: the page did not take the choice");
}

Status CdpEngine::type_text(TabId tab, const ElementRef& target, const std::string& text,
                            bool clear) {
  QUILLET_ASSIGN_OR_RETURN(ResolvedElement element, resolve_element(tab, target));
  // Words inside an editor's editing host are typed into the host, before
  // anything waits on them: the editor may draw them anew at any time.
  auto host =
      eval_value(tab, with_prelude(scripts::fill(scripts::engines_cdp_edit_host,
                                                 {{"LETTER", letter_literal(element.letter)}})));
  if (host.ok() && host->is_string() && host->get_ref<const std::string&>().size() == 1) {
    element.letter = host->get_ref<const std::string&>()[0];
    element.listed.reset();
  }
  const char letter = element.letter;
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  QUILLET_TRY(wait_actionable(tab, *session, element));
  const char* const focusing = clear ? "clear_and_focus" : "focus_end";
  auto acted = run_action(tab, *session, action_then_focus_check(letter, focusing));
  // An element that takes no text and kept the focus (a select's box, whose
  // filter field takes the focus only from a press) is pressed, as a user
  // presses a field before typing, and the keys go where the press put the
  // focus if that takes text; where it does not, they go to the element as
  // before, and a page that takes none of them is told it has no field.
  const bool pressed = acted.ok() && acted->is_object() && acted->contains("press");
  if (pressed) {
    QUILLET_TRY(actionable_click(tab, element, MouseButton::Left, 1));
    if (session->dialog_open.load(std::memory_order_acquire)) {
      drop_snapshot(tab);
      return typing_cut_by_dialog(element.label, "before anything was typed");
    }
    const std::string after_press = action_then_focus_check(letter, focusing, "\"pressed\"");
    // A page may move the focus to its field a task after the press.
    auto landed = poll_tab(*this, tab, Clock::now() + kFieldAfterPress, [&]() -> Result<PollStep> {
      acted = run_action(tab, *session, after_press);
      return acted.ok() && acted->is_object() && acted->contains("press") ? PollStep::NotYet
                                                                          : PollStep::Done;
    });
    if (!landed.ok()) return std::move(landed).error();
    if (!*landed)
      acted = run_action(tab, *session, action_then_focus_check(letter, focusing, "\"asis\""));
  }
  QUILLET_TRY(refused_outcome(acted, element.label, Acting::Type));
  if (answered_dialog(*acted)) {
    drop_snapshot(tab);
    return typing_cut_by_dialog(element.label, "before anything was typed");
  }
  // Text goes where the focus is: a focus that went nowhere was refused
  // above; one that comes late is waited for a moment, and one the page
  // moved on to a field of its own is typed into. The action's own
  // evaluation already looked once, so a focus that came at once costs no
  // further look.
  if (!answered_focused(*acted) && !answered_true(*acted, "moved"))
    (void)wait_focused(tab, milliseconds(1000), "element focus", letter);
  QUILLET_TRY(close_open_picker(*session, *acted));
  if (answered_edit(*acted) && answered_true(*acted, "fresh"))
    QUILLET_TRY(select_again(*session, tab));
  // An editor given the focus by the action may take it in only with the
  // first key, which gives the page the browser's focus, and put its own
  // caret back then (CodeMirror at the start of its document): appended text
  // would go in front. The key a user presses for the end of a document,
  // Control+End, goes first.
  if (answered_true(*acted, "endAgain")) {
    Modifiers control;
    control.ctrl = true;
    QUILLET_TRY(
        dispatch_input_to(*session, InputEvent::Key{KeyAction::Press, "End", "End", control, ""}));
    (void)eval_value(tab, kArmTyped);
  }
  if (answered_edit(*acted) && answered_true(*acted, "selectAll")) {
    QUILLET_TRY(select_all_keys(*session));
    (void)eval_value(tab, kArmTyped);
  }
  // An editable region's contents were selected, not removed: the text (a
  // Backspace, for none) replaces them as typing would.
  // A dialog the page opens as the last character goes in ends the typing
  // done; one opened before it stops it.
  Status typed;
  bool dialog_opened = false;
  // Puts one character in, answering whether a dialog opened as it went.
  const auto insert = [&](const std::string& c) { return replace_selection(*session, c); };
  // A date or time field: the character is pressed as a key, which fills
  // the part that has the focus and moves on, as a keyboard does.
  // The key that types one character, pressed and let go.
  const auto key_for = [](const std::string& c) {
    InputEvent::Key key;
    key.kind = KeyAction::Press;
    key.key = key.code = key.text = c;
    return key;
  };
  const auto press = [&](const std::string& c) -> Result<bool> {
    QUILLET_TRY(dispatch_input(tab, key_for(c)));
    return session->dialog_open.load(std::memory_order_acquire);
  };
  // A page that answers each key only between long tasks of its own would
  // hold the typing for seconds a key: the whole of it gets the command
  // time-out, and a little more for each character. A host's Ctrl-C ends it
  // between two characters.
  const milliseconds typing_budget{client_->timeout_ms() +
                                   kTypingMsPerCharacter * static_cast<std::uint64_t>(text.size())};
  const auto typing_ends = Clock::now() + typing_budget;
  const auto characters = [](const std::string& keys) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < keys.size(); i += decode_utf8(keys, i).len) ++n;
    return n;
  };
  // Set where the keys stop at a full field that keeps the focus (told
  // below, with what did not go in).
  bool stopped_full = false;
  auto by_characters = [&](const std::string& keys, const auto& put) {
    for (std::size_t i = 0, count = 0;
         i < keys.size() && typed.ok() && !dialog_opened && !stopped_full; ++count) {
      const bool stopped = InterruptCheck::interrupted();
      if (stopped || Clock::now() >= typing_ends) {
        const std::string why =
            stopped ? std::string("was interrupted by the host")
                    : "took longer than " + std::to_string(typing_budget.count()) +
                          "ms (the page answers each key late: a script of the page is busy)";
        typed = err(ErrorKind::Timeout, "typing into element '" + element.label + "' " + why +
                                            ": " + std::to_string(count) + " characters of " +
                                            std::to_string(characters(keys)) + " typed");
        break;
      }
      const std::size_t len = decode_utf8(keys, i).len;
      auto dialog = put(keys.substr(i, len));
      i += len;
      if (!dialog.ok()) {
        typed = std::move(dialog).error();
      } else if (*dialog) {
        dialog_opened = true;
        if (i < keys.size()) {
          typed = typing_cut_by_dialog(element.label,
                                       "after " + std::to_string(count + 1) + " characters");
        }
      }
    }
  };
  // A character a keyboard types with one key goes in as that key, pressed
  // and let go: widgets act on the keys (a year field that takes its value
  // on keyup, a tag field that makes a tag at a comma), not on the text
  // alone. A line break is the Enter key: editors make a paragraph of it
  // and chat boxes send on it, and neither sees a break inserted as text.
  // A tab is the Tab key, which moves the focus on as a keyboard's does.
  // Any other character (a letter of another script) is inserted as text,
  // as an input method does. The keys' own handlers settle once, after the
  // last.
  //
  // A Tab that moved the focus to a button, a link or a box ends the typing
  // there: the characters after it would be lost, and a blank or a line
  // break would press it.
  //
  // A key after an Enter waits for the page's next frame: an editor that
  // makes the paragraph and puts its caret there as it draws (Trix) would
  // take a key that comes first against its old caret, and make the break
  // twice. A hand never types that fast.
  bool pressed_keys = false;
  bool after_return = false;
  bool after_enter = false;
  bool after_tab = false;
  std::size_t put = 0;
  static const std::string tab_landing = scripts::fill(
      scripts::engines_cdp_tab_landing, {{"DEEP_FOCUS", scripts::engines_cdp_deep_focus}});
  // Made at the first Enter with keys after it: most typing has none.
  std::string enter_landing;
  // A chat box that sends on Enter may take the focus out of itself as it
  // sends: blurred, drawn anew without the focus, or disabled until the
  // message is out and then given the focus back. The keys after the Enter
  // wait for a field to hold the focus again; typed into the page's body
  // they were lost, and the second message never went.
  const auto focus_back = [&]() -> Result<bool> {
    if (enter_landing.empty()) {
      enter_landing = with_prelude(scripts::fill(
          scripts::engines_cdp_enter_landing,
          {{"DEEP_FOCUS", scripts::engines_cdp_deep_focus}, {"LETTER", letter_literal(letter)}}));
    }
    return poll_tab(*this, tab, Clock::now() + kFocusBackAfterEnter, [&]() -> Result<PollStep> {
      auto landed = eval_string(tab, enter_landing);
      return landed.ok() && landed->is_boolean() && landed->get<bool>() ? PollStep::Done
                                                                        : PollStep::NotYet;
    });
  };
  // A field with a maxlength may pass the focus on once full (a row of
  // one-character boxes for a code), a frame after its last character on
  // some pages: before each further character, a full field that holds the
  // focus is given that frame, and where it keeps the focus the keys stop.
  // Typed on, they were lost, and the code the page sent was short.
  const auto room_at_start = acted->is_object() ? acted->find("room") : acted->end();
  const bool limited = room_at_start != acted->end() && room_at_start->is_number_unsigned() &&
                       room_at_start->get<std::uint64_t>() > 0;
  const std::string full_focus = with_prelude(scripts::fill(
      scripts::engines_cdp_full_focus,
      {{"DEEP_FOCUS", scripts::engines_cdp_deep_focus}, {"LETTER", letter_literal(letter)}}));
  const auto full_field = [&]() -> std::optional<std::string> {
    for (int look = 0; look < 2; ++look) {
      if (look > 0) (void)eval_string(tab, std::string(scripts::engine_next_frame));
      auto full = eval_string(tab, full_focus);
      if (!full.ok() || !full->is_string()) return std::nullopt;
      if (look > 0) return full->get<std::string>();
    }
    return std::nullopt;
  };
  const auto key_or_insert = [&](const std::string& c) -> Result<bool> {
    const bool was_return = std::exchange(after_return, c == "\r");
    const bool was_tab = std::exchange(after_tab, c == "\t");
    if (c == "\n" && was_return) return false;  // "\r\n" is one line break
    if (std::exchange(after_enter, c == "\n" || c == "\r")) {
      (void)eval_string(tab, std::string(scripts::engine_next_frame));
      QUILLET_ASSIGN_OR_RETURN(bool back, focus_back());
      if (!back) {
        return err(ErrorKind::Dom,
                   "typing into element '" + element.label + "': the Enter after " +
                       std::to_string(put - 1) +
                       " characters took the focus out of the field (the page "
                       "sent it) and no field took it back within " +
                       duration_text(kFocusBackAfterEnter) + ": " + std::to_string(put) + " of " +
                       std::to_string(characters(text)) + " characters typed, the rest was not");
      }
    }
    if (was_tab && c != "\t") {
      auto landed = eval_string(tab, tab_landing);
      if (landed.ok() && landed->is_object()) {
        return err(ErrorKind::Dom,
                   "typing into element '" + element.label + "': the Tab after " +
                       std::to_string(put - 1) + " characters moved the focus to <" +
                       debug::clipped(event::text_member(*landed, "tag")) + "> " +
                       debug::quoted(event::text_member(*landed, "text")) +
                       ", which takes no text (the keys after it would press it or be lost): " +
                       std::to_string(put) + " of " + std::to_string(characters(text)) +
                       " characters typed");
      }
    }
    if (limited && put > 0 && c != "\t" && c != "\n" && c != "\r") {
      if (std::optional<std::string> full = full_field()) {
        // The field typed into: told with its room, as below.
        stopped_full = true;
        if (*full == "self") return false;
        return err(
            ErrorKind::Dom,
            "typing into element '" + element.label + "': the <" + debug::clipped(*full) +
                "> the focus is in is full (its maxlength) after " + std::to_string(put) +
                " characters and keeps the focus: " + std::to_string(characters(text) - put) +
                " of the " + std::to_string(characters(text)) + " typed did not go in");
      }
    }
    ++put;
    const auto u = static_cast<unsigned char>(c[0]);
    InputEvent::Key key;
    if (c == "\n" || c == "\r" || c == "\t") {
      key.kind = KeyAction::Press;
      key.key = key.code = c == "\t" ? "Tab" : "Enter";
    } else if (c.size() != 1 || u < 0x20 || u > 0x7e) {
      return insert(c);
    } else {
      key = key_for(c);
    }
    pressed_keys = true;
    QUILLET_TRY(dispatch_input_to(*session, key));
    return session->dialog_open.load(std::memory_order_acquire);
  };
  auto taken = [&] {
    auto answer = eval_string(tab, input_taken_script());
    return !answer.ok() || !answer->is_string();
  };
  const std::string keyed = answered_keys(*acted);
  // A date written as the field's value (yyyy-mm-dd, what fill_form takes
  // and the field reads back) goes in as the digits of its parts in the
  // order the field shows them: typed as given, the year's digits would
  // fill the month.
  const std::optional<std::string> date_keys =
      keyed == "date" ? date_in_shown_order(tab, text) : std::nullopt;
  if (!keyed.empty()) {
    // A field that had the focus already keeps it on the part typed into
    // last: the arrow key steps back to its first part (at the first, it
    // does nothing). Its parts: up to three of a date, five of a time
    // (hours to milliseconds and the half of the day), two of a month or week.
    if (answered_true(*acted, "rewind")) {
      const int steps = keyed == "datetime-local" ? 7
                        : keyed == "time"         ? 4
                        : keyed == "date"         ? 2
                                                  : 1;
      for (int i = 0; i < steps && typed.ok(); ++i)
        typed = dispatch_input_to(
            *session, InputEvent::Key{KeyAction::Press, "ArrowLeft", "ArrowLeft", Modifiers{}, ""});
    }
    if (typed.ok()) by_characters(date_keys.value_or(text), press);
    // Text written as the field's own value (what fill_form takes and the
    // field reads back) must read back the same after the keys: the parts
    // of a week or month field are shown in another order, and the digits
    // typed as given fill the wrong ones.
    const std::optional<std::string_view> form = value_form_of(keyed, text);
    if ((date_keys || form) && typed.ok() && !dialog_opened) {
      auto holds = eval_value(tab, kTypedValue);
      if (holds.ok() && holds->is_string() && !holds->get_ref<const std::string&>().empty() &&
          holds->get_ref<const std::string&>() != text) {
        typed = err(ErrorKind::Dom, "element '" + element.label + "' holds " +
                                        debug::quoted(holds->get_ref<const std::string&>()) +
                                        " after the keys, not " + debug::quoted(text) +
                                        ": fill_form sets a " + keyed + " field to " +
                                        std::string(form.value_or("yyyy-mm-dd")));
      }
    }
  } else if (!text.empty()) {
    // More text than the field takes goes on where the page moves the
    // focus once the field is full, and a page that filters what is typed
    // (digits only) judges each key: both as a keyboard gives them.
    by_characters(text, key_or_insert);
    if (pressed_keys && !dialog_opened) settle_after_input(*session);
    // Where the focus stayed in the full field, what did not fit is lost. (A
    // field full before the keys took none of them, which is told below.)
    const auto room = acted->is_object() ? acted->find("room") : acted->end();
    const std::size_t wanted = utf16_units_typed(text);
    if (typed.ok() && !dialog_opened && room != acted->end() && room->is_number_unsigned() &&
        room->get<std::uint64_t>() > 0 && wanted > room->get<std::uint64_t>()) {
      auto full = eval_string(tab, focus_check(letter));
      if (full.ok() && full->is_boolean() && full->get<bool>()) {
        typed =
            err(ErrorKind::Dom, "element '" + element.label + "' takes at most " +
                                    std::to_string(room->get<std::uint64_t>()) +
                                    " more characters (its maxlength): " +
                                    std::to_string(wanted - room->get<std::uint64_t>()) +
                                    " of the " + std::to_string(wanted) + " typed did not go in");
      }
    }
  } else if (answered_edit(*acted)) {
    auto dialog = replace_selection(*session, text);
    if (!dialog.ok()) typed = std::move(dialog).error();
    dialog_opened = dialog.ok() && *dialog;
  }
  const auto no_text = acted->is_object() ? acted->find("notext") : acted->end();
  const std::string focused_tag = no_text != acted->end() && no_text->is_string()
                                      ? debug::clipped(no_text->get<std::string>())
                                      : std::string();
  // Keys the element did not take may have gone on to a field the page
  // moved them to (a grid cell opens its editor at the first key, and the
  // rest go there): they went in, as a user's would. Where none took them
  // and the focus left the element, that is why.
  const auto landed = [&]() -> Json {
    auto where = eval_value(
        tab, with_prelude(scripts::fill(scripts::engines_cdp_text_landed,
                                        {{"TEXT", json::quoted(text)},
                                         {"LETTER", letter_literal(letter)},
                                         {"DEEP_FOCUS", scripts::engines_cdp_deep_focus}})));
    return where.ok() && where->is_object() ? *where : Json();
  };
  const bool took_none = typed.ok() && !dialog_opened && !text.empty() && !taken();
  const Json where = took_none && keyed.empty() ? landed() : Json();
  if (answered_true(where, "took")) {
    // Went in, as a user's keys would.
  } else if (auto away = where.is_object() ? where.find("away") : where.end();
             !pressed && away != where.end() && away->is_string()) {
    typed = err(ErrorKind::Dom, "element '" + element.label +
                                    "' did not take the focus: the page gave it to a <" +
                                    debug::clipped(away->get<std::string>()) +
                                    "> instead as the keys began, and none of the text went in: "
                                    "name the field that takes it");
  } else if (took_none) {
    typed = !keyed.empty() ? err(ErrorKind::Dom,
                                 "element '" + element.label +
                                     "' holds no whole value after the keys: " + value_form(keyed) +
                                     " through fill_form, or every part as typed keys in "
                                     "the order it shows them")
            : !focused_tag.empty()
                ? err(ErrorKind::Dom, "element '" + element.label +
                                          "' took none of the text: the focus is on a <" +
                                          focused_tag + ">, which takes no text" +
                                          (pressed ? " (nor did a press on it give a field the "
                                                     "focus)"
                                                   : "") +
                                          ": name the text field itself")
                : err(ErrorKind::Dom, "element '" + element.label +
                                          "' took none of the text: the page turned every "
                                          "character down (or the field is full)");
  }
  drop_snapshot(tab);
  push_event(tab, PageEvent::DomChanged{});
  return typed;
}

Status CdpEngine::select_option(TabId tab, const ElementRef& target, const std::string& value) {
  QUILLET_ASSIGN_OR_RETURN(ResolvedElement element, resolve_element(tab, target));
  const char letter = element.letter;
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  QUILLET_TRY(wait_actionable(tab, *session, element));
  QUILLET_TRY(selection_outcome(
      run_action(tab, *session, element_action(letter, "select", json::quoted(value))), value,
      element.label));
  // A new selection changes no attribute, so the page looks unchanged to the
  // cache, whose element values would then be stale.
  drop_snapshot(tab);
  return {};
}

Status CdpEngine::set_checked(TabId tab, const ElementRef& target, bool checked) {
  QUILLET_ASSIGN_OR_RETURN(ResolvedElement element, resolve_element(tab, target));
  const char letter = element.letter;
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  QUILLET_TRY(wait_actionable(tab, *session, element, /*via_label=*/true));
  // The box is set by a click the page sees: one a user could not give (a
  // cookie wall over the form) is not given behind their back either. The
  // press must reach the box, or a label of it, as for a click.
  if (auto reached = actionable_point(tab, *session, element, nullptr, /*reach_only=*/true);
      !reached.ok())
    return std::move(reached).error();
  auto acted =
      run_action(tab, *session, element_action(letter, "check", checked ? "true" : "false"));
  // A box a press reaches (itself, or through a label or the words it holds)
  // is pressed as `click` presses it: a widget that acts on pointerdown or
  // ignores a click no user gave sees a user's. Only one nothing of which
  // takes a press (disabled: its page keeps it as it was) got the script's
  // click above.
  if (acted.ok() && answered_true(*acted, "press")) {
    QUILLET_TRY(actionable_click(tab, element, MouseButton::Left, 1));
    // A handler that asks to confirm holds the page: the click is done.
    if (session->dialog_open.load(std::memory_order_acquire)) return {};
    acted = run_action(tab, *session,
                       element_action(letter, "check_after", checked ? "true" : "false"));
  }
  QUILLET_TRY(refused_outcome(acted, element.label, Acting::Check));
  drop_snapshot(tab);
  return {};
}

Status CdpEngine::insert_text(TabId tab, const std::string& text) {
  if (text.empty()) return {};
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  auto inserted = replace_selection(*session, text);
  if (!inserted.ok()) return std::move(inserted).error();
  drop_snapshot(tab);
  push_event(tab, PageEvent::DomChanged{});
  return {};
}

namespace {

// The browser reports no error for a file it cannot read: it sets the name and
// the page uploads nothing. A NUL would also make the name checked here differ
// from the one the browser is given.
Status check_upload_paths(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    struct stat info {};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
      return err(ErrorKind::InvalidArgument,
                 "'" + debug::clipped(path) + "' is not an existing regular file");
    }
  }
  return {};
}

// The browser reads a relative path from its own working directory, and where
// it finds nothing there it still hands the page a file, empty and
// unreadable: each path is taken from the caller's working directory, as
// check_upload_paths took it.
Json browser_paths(const std::vector<std::string>& paths) {
  Json files = Json::array();
  for (const auto& path : paths) {
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    files.push_back(failed ? path : absolute.string());
  }
  return files;
}

}  // namespace

Status CdpEngine::upload_files(TabId tab, const ElementRef& target,
                               const std::vector<std::string>& paths) {
  QUILLET_TRY(check_upload_paths(paths));
  QUILLET_ASSIGN_OR_RETURN(ResolvedElement element, resolve_element(tab, target));
  const char letter = element.letter;
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  const auto timeout = client_->timeout_ms();

  // The input is handed to the browser as a page object. Naming it by DOM node
  // id instead (DOM.getDocument, DOM.querySelector) makes the browser first push
  // every child of each of its ancestors to us: megabytes on a large page, more
  // than the command's time-out allows.
  const std::string expression = with_prelude(
      scripts::fill(scripts::engines_cdp_upload_target, {{"LETTER", letter_literal(letter)}}));
  auto found = page_call(*session, "Runtime.evaluate",
                         Json{{"expression", expression}, {"returnByValue", false}}, timeout);
  if (!found.ok()) return std::move(found).error();
  const std::string object_id = text_at(*found, {"result", "result", "objectId"});
  // An element that neither is nor holds one file input is answered by its
  // name and how many it holds.
  const std::string other = text_at(*found, {"result", "result", "value"});
  if (other == "disabled")
    return err(ErrorKind::Dom, "element '" + element.label + "' is disabled: nothing was uploaded");
  if (object_id.empty() && !other.empty()) {
    const std::size_t gap = other.rfind(' ');
    const std::string tag = debug::clipped(other.substr(0, gap));
    const std::string count = gap == std::string::npos ? "0" : other.substr(gap + 1);
    if (count != "0") {
      return err(ErrorKind::Dom, "element '" + element.label + "' holds " + count +
                                     " file inputs: upload to one of them");
    }
    return upload_through_chooser(
        tab, *session, element, paths,
        EngineError{ErrorKind::Dom, "element '" + element.label +
                                        "' is no file input and holds none, and a click on it "
                                        "opened no file chooser: a <" +
                                        tag + ">"});
  }
  if (object_id.empty()) return err(ErrorKind::Dom, "file input element not found");
  // An input without `multiple` keeps only the first of several files, and
  // the upload would be answered with all of them.
  if (paths.size() > 1) {
    auto multiple = page_call(*session, "Runtime.callFunctionOn",
                              Json{{"functionDeclaration", "function(){return this.multiple===true}"},
                                   {"objectId", object_id},
                                   {"returnByValue", true}},
                              timeout);
    const std::optional<Json> value =
        multiple.ok() ? event::evaluate_result(*multiple) : std::nullopt;
    if (value && value->is_boolean() && !value->get<bool>()) {
      (void)page_call(*session, "Runtime.releaseObject", Json{{"objectId", object_id}}, timeout);
      return err(ErrorKind::InvalidArgument,
                 "element '" + element.label + "' takes one file (its input has no multiple), not " +
                     std::to_string(paths.size()) + ": nothing was uploaded");
    }
  }

  Json files = browser_paths(paths);
  auto set = page_call(*session, "DOM.setFileInputFiles",
                       Json{{"files", files}, {"objectId", object_id}}, timeout);
  (void)page_call(*session, "Runtime.releaseObject", Json{{"objectId", object_id}}, timeout);
  if (!set.ok()) return std::move(set).error();

  push_event(tab, PageEvent::DomChanged{});
  return {};
}

Status CdpEngine::upload_through_chooser(TabId tab, TabSession& session,
                                         const ResolvedElement& target,
                                         const std::vector<std::string>& paths,
                                         EngineError refused) {
  const auto timeout = client_->timeout_ms();
  {
    std::unique_lock lock(session.mu);
    session.file_chooser_node.reset();
  }
  // Headless, a chooser the page opens shows nothing and reports nothing:
  // only while choosers are intercepted does the browser name its input.
  auto intercepting =
      page_call(session, "Page.setInterceptFileChooserDialog", Json{{"enabled", true}}, timeout);
  if (!intercepting.ok()) return refused;
  Status clicked = actionable_click(tab, target, MouseButton::Left, 1);
  std::optional<std::int64_t> node;
  bool single = false;
  if (clicked.ok()) {
    const auto opened = [&] {
      std::shared_lock lock(session.mu);
      node = session.file_chooser_node;
      single = session.file_chooser_single;
      return node.has_value();
    };
    auto waited = poll_tab(*this, tab,
                           std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(kFileChooserWaitMs),
                           [&]() -> Result<PollStep> {
                             intake();
                             return opened() ? PollStep::Done : PollStep::NotYet;
                           });
    if (!waited.ok()) clicked = std::move(waited).error();
  }
  // Choosers the page opens later are its own business again.
  (void)page_call(session, "Page.setInterceptFileChooserDialog", Json{{"enabled", false}},
                  timeout);
  QUILLET_TRY(clicked);
  if (!node) return refused;
  // The input behind the chooser would keep only the first of several files.
  if (single && paths.size() > 1) {
    return err(ErrorKind::InvalidArgument,
               "element '" + target.label + "' opens a chooser of one file (its input has no " +
                   "multiple), not " + std::to_string(paths.size()) + ": nothing was uploaded");
  }
  Json files = browser_paths(paths);
  QUILLET_TRY(page_call(session, "DOM.setFileInputFiles",
                        Json{{"files", files}, {"backendNodeId", *node}}, timeout));
  push_event(tab, PageEvent::DomChanged{});
  return {};
}

}  // namespace quillet
