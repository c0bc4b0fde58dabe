#include "tools/nav.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "engine/change_notifier.h"
#include "engine/command_deadline.h"
#include "engine/page_script.h"
#include "engine/poll.h"
#include "json/debug.h"
#include "page_scripts.h"

namespace quillet::nav {
namespace {

// What a wait's attempts may take at least, however short its time-out: a
// page that is merely busy answers within it.
constexpr std::chrono::milliseconds kLeastAttemptTime(500);

using tools::param_schema;
using tools::table;

Json ok_object() {
  Json out = Json::object();
  out["ok"] = true;
  return out;
}

// An interactive element whose tag is the selector text, or that can be named
// by it under any reference kind.
bool snapshot_lists(const Snapshot& snap, const std::string& selector) {
  return std::any_of(snap.interactive.begin(), snap.interactive.end(),
                     [&](const SnapshotElement& el) {
                       if (el.tag == selector) return true;
                       return std::any_of(el.refs.begin(), el.refs.end(),
                                          [&](const ElementRef& r) { return r.value == selector; });
                     });
}

// Whether the live page holds an element the selector names, read as a CSS
// selector (unless the page could not read it so), else as an XPath
// expression, else as a text: a snapshot that lists its elements by letter
// only names none by selector. A selector one reading cannot parse is tried
// by the next.
bool live_page_holds(Engine& engine, TabId tab, const std::string& selector, bool as_css = true) {
  for (ElementRefKind kind : {ElementRefKind::Css, ElementRefKind::Xpath, ElementRefKind::Text}) {
    if (kind == ElementRefKind::Css && !as_css) continue;
    Result<SnapshotElement> found = engine.locate_element(tab, ElementRef{kind, selector});
    if (found.ok()) return true;
    // A page that fails to answer is not asked again under another reading.
    const ErrorKind why = found.error().kind;
    if (why != ErrorKind::Dom && why != ErrorKind::InvalidArgument) return false;
  }
  return false;
}

std::string letter_of(const std::string& id) {
  return id.empty() ? std::string("?") : tools::first_char(id);
}

// The optional "id" of a wait or assertion: a snapshot letter, or empty.
Result<std::optional<std::string>> opt_letter(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::string> id, ctx.opt<std::string>("id"));
  if (id && !id->empty()) QUILLET_TRY(tools::snapshot_letter(*id, "'id'"));
  return id;
}

Result<std::uint64_t> timeout_param(const ToolCtx& ctx, std::uint64_t fallback) {
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::uint64_t> given,
                           ctx.opt<std::uint64_t>("timeout_ms"));
  return given.value_or(fallback);
}

}  // namespace

// --- Navigation ------------------------------------------------------------------

std::vector<Tool> tools() {
  return {
      Tool{
          .params = table({{"url", param_schema("string", {{"description", "Absolute URL to visit"},
                                                           {"required", true}})}}),
          .name = "navigate",
          .description =
              "Navigate the active tab (or 'tab') to a URL. Returns the new page url and title.",
          .example = R"({"url": "https://example.com"})",
          .handler = navigate,
          .requirements = {}},
      Tool{.params = Json::object(),
           .name = "back",
           .description = "Go back in the active tab's history. No-op at the first entry.",
           .example = "{}",
           .handler = back,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "forward",
           .description = "Go forward in the active tab's history. No-op at the last entry.",
           .example = "{}",
           .handler = forward,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "reload",
           .description = "Reload the active tab.",
           .example = "{}",
           .handler = reload,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "stop",
           .description = "Stop loading the active tab.",
           .example = "{}",
           .handler = stop,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "get_history",
           .description = "Return the active tab's navigation history (url/title/transition).",
           .example = "{}",
           .handler = get_history,
           .requirements = {}},
  };
}

Result<Json> navigate(const ToolCtx& ctx) {
  // The URL is read before a tab is chosen, so a bad call opens nothing.
  QUILLET_ASSIGN_OR_RETURN(std::string url, ctx.param<std::string>("url"));
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  Engine& engine = ctx.engine();
  QUILLET_TRY(engine.navigate(tab, url));
  QUILLET_ASSIGN_OR_RETURN(auto page, engine.url_and_title(tab));
  Json out = ok_object();
  out["title"] = std::move(page.second);
  out["url"] = std::move(page.first);
  return out;
}

namespace {

Result<Json> step(const ToolCtx& ctx, bool backwards) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  Engine& engine = ctx.engine();
  QUILLET_TRY(backwards ? engine.go_back(tab) : engine.go_forward(tab));
  // The address alone, not a snapshot: one would give the page's elements
  // letters the caller never saw, and the letters it holds from the page
  // left would then act on this page's elements of the same letter.
  QUILLET_ASSIGN_OR_RETURN(std::string url, engine.url(tab));
  // The browser shows its own error page where the entry could not be
  // loaded again: nothing of the site is there, as after a failed navigate.
  if (url.starts_with("chrome-error://")) {
    return err(ErrorKind::Navigation,
               std::string(backwards ? "going back" : "going forward") +
                   " led to the browser's error page (" + url +
                   "): the page could not be shown again (the browser does not send a form "
                   "again unasked, or the server did not answer)");
  }
  Json out = ok_object();
  out["url"] = std::move(url);
  return out;
}

}  // namespace

Result<Json> back(const ToolCtx& ctx) { return step(ctx, true); }
Result<Json> forward(const ToolCtx& ctx) { return step(ctx, false); }

Result<Json> reload(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  Engine& engine = ctx.engine();
  QUILLET_TRY(engine.reload(tab));
  // "Reload to see whether it is back" must not read as done where the
  // server did not answer, or answered an error with nothing to show: the
  // browser then shows its own error page, as a failed navigate does.
  auto url = engine.url(tab);
  if (url.ok() && url->starts_with("chrome-error://")) {
    return err(ErrorKind::Navigation,
               "reload led to the browser's error page (" + *url +
                   "): the server did not answer, or answered an error with nothing to show");
  }
  return ok_object();
}

Result<Json> stop(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_TRY(ctx.engine().stop_loading(tab));
  return ok_object();
}

Result<Json> get_history(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::vector<HistoryEntry> entries, ctx.engine().history(tab));
  Json history = Json::array();
  for (const HistoryEntry& e : entries) history.push_back(e.serialize_value());
  Json out = Json::object();
  out["count"] = static_cast<std::uint64_t>(entries.size());
  out["history"] = std::move(history);
  return out;
}

// --- Waits and assertions ----------------------------------------------------------

std::vector<Tool> wait_tools() {
  const Json optional_text = param_schema("string", {{"required", false}});
  const Json required_text = param_schema("string", {{"required", true}});
  const auto timeout = [](int ms) { return param_schema("number", {{"default", ms}}); };
  return {
      Tool{.params = table(
               {{"id", optional_text}, {"selector", optional_text}, {"timeout_ms", timeout(5000)}}),
           .name = "wait_for_element",
           .description =
               "Wait until an element matching 'id' (letter) or 'selector' (css/xpath/text) "
               "appears, up to timeout_ms.",
           .example = R"({"selector": "a", "timeout_ms": 3000})",
           .handler = wait_for_element,
           .requirements = {}},
      Tool{.params = table({{"timeout_ms", timeout(10000)}}),
           .name = "wait_for_navigation",
           .description =
               "Wait until the tab is done navigating (already-loaded pages return immediately; "
               "otherwise wait for a NavigationCompleted event), up to timeout_ms.",
           .example = R"({"timeout_ms": 5000})",
           .handler = wait_for_navigation,
           .requirements = {}},
      Tool{.params = table(
               {{"state", param_schema("string", {{"default", "load"},
                                                  {"enum", Json::array({"load", "domcontentloaded",
                                                                        "networkidle"})}})},
                {"timeout_ms", timeout(10000)}}),
           .name = "wait_for_load_state",
           .description = "Wait until the page reaches a load state: 'load' | 'domcontentloaded' | "
                          "'networkidle'.",
           .example = R"({"state": "networkidle", "timeout_ms": 5000})",
           .handler = wait_for_load_state,
           .requirements = {}},
      Tool{.params = table({{"script", required_text}, {"timeout_ms", timeout(5000)}}),
           .name = "wait_for_condition",
           .description = "Wait until a JavaScript predicate evaluates to truthy.",
           .example = R"({"script": "document.querySelectorAll('a').length >= 3"})",
           .handler = wait_for_condition,
           .requirements = {}},
      Tool{.params = table({{"text", required_text}, {"timeout_ms", timeout(5000)}}),
           .name = "wait_for_text",
           .description = "Wait until the page visible text contains the given substring.",
           .example = R"({"text": "Welcome", "timeout_ms": 3000})",
           .handler = wait_for_text,
           .requirements = {}},
      Tool{.params = table({{"id", optional_text}, {"selector", optional_text}}),
           .name = "assert_element_exists",
           .description = "Assert an element exists (by 'id' or 'selector'). Returns {exists: "
                          "true} or an error.",
           .example = R"({"selector": "button"})",
           .handler = assert_element_exists,
           .requirements = {}},
      Tool{.params = table({{"text", required_text}}),
           .name = "assert_text_contains",
           .description = "Assert the page visible text contains the given substring. "
                          "Returns {contains: true} or an error.",
           .example = R"({"text": "Login"})",
           .handler = assert_text_contains,
           .requirements = {}},
      Tool{.params = table({{"contains", required_text}}),
           .name = "assert_url_contains",
           .description = "Assert the current URL contains the given substring.",
           .example = R"({"contains": "example.com"})",
           .handler = assert_url_contains,
           .requirements = {}},
      Tool{.params = table({{"contains", required_text}}),
           .name = "assert_title",
           .description = "Assert the page title contains the given substring.",
           .example = R"({"contains": "Login"})",
           .handler = assert_title,
           .requirements = {}},
  };
}

bool js_truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return false;
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: {
      const double d = value.get<double>();
      return d != 0 && d == d;  // NaN is falsy too
    }
    case Json::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    default:
      return true;  // arrays, objects, binary
  }
}

std::string letter_probe_script(const std::string& id) {
  return "!!(document.querySelector(" + json::quoted(tools::letter_selector(letter_of(id))) + "))";
}

std::string selector_probe_script(const std::string& selector) {
  return "(function(){try{return !!document.querySelector(" + json::quoted(selector) +
         ");}catch(e){return null;}})()";
}

namespace {

// Text as a reader compares it (shown_text_contains).
std::string reader_form(const std::string& text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString composed = nfc->normalize(u, status);
    if (U_SUCCESS(status)) u = std::move(composed);
  }
  icu::UnicodeString out;
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    i += U16_LENGTH(c);
    switch (c) {
      case 0x00A0:  // no-break space
      case 0x2007:  // figure space
      case 0x202F:  // narrow no-break space
        out.append(static_cast<UChar32>(' '));
        break;
      case 0x00AD:  // soft hyphen
      case 0x200B:  // zero-width space
      case 0x2060:  // word joiner
      case 0xFEFF:  // byte-order mark
        break;
      default:
        out.append(c);
    }
  }
  std::string bytes;
  out.toUTF8String(bytes);
  return bytes;
}

}  // namespace

bool shown_text_contains(const std::string& page, const std::string& text) {
  if (page.find(text) != std::string::npos) return true;
  return reader_form(page).find(reader_form(text)) != std::string::npos;
}

namespace {

// Whether text the page text holds is drawn somewhere: the page text keeps
// what a closed panel holds (an accordion's answer at max-height 0), and a
// wait for it would end before the panel opens. Where the page cannot say
// (an engine that runs no page script), the page text stands.
bool drawn_somewhere(Engine& engine, TabId tab, const std::string& text) {
  static const std::string script =
      "({__zqShownText:" +
      scripts::fill(scripts::engines_cdp_page_text,
                    {{"DROP_CLOSED", "true"},
                     {"SKIPPED_TEXT", scripts::engines_cdp_skipped_text},
                     {"CLIPPED_AWAY", scripts::engines_cdp_clipped_away}}) +
      "})";
  Result<Json> shown = engine.evaluate(tab, script);
  if (!shown.ok() || !shown->is_object()) return true;
  auto it = shown->find("__zqShownText");
  if (it == shown->end() || !it->is_string()) return true;
  return shown_text_contains(it->get_ref<const std::string&>(), text);
}

}  // namespace

Result<bool> wait_text_loop(Engine& engine, TabId tab, const std::string& text) {
  Result<std::string> page = engine.page_text(tab);
  const std::string empty;
  const std::string& haystack = page.ok() ? page.value() : empty;
  return shown_text_contains(haystack, text) && drawn_somewhere(engine, tab, text);
}

Result<bool> wait_condition_loop(Engine& engine, TabId tab, const std::string& script,
                                 std::string* failure) {
  Result<Json> value = engine.evaluate(tab, script);
  if (!value.ok()) return false;
  // A script that threw is answered as {"error": its text}: an object, and so
  // truthy, though the predicate never held (a page element not there yet
  // makes it throw).
  if (value->is_object() && value->size() == 1 && value->contains("error")) {
    if (failure) {
      const Json& text = (*value)["error"];
      *failure =
          "the script threw: " + (text.is_string() ? text.get<std::string>() : json::write(text));
    }
    return false;
  }
  return js_truthy(value.value());
}

Result<bool> wait_navigation_loop(Engine& engine, TabId tab) {
  if (engine.ready_state(tab) == "complete") return true;
  // The tab is done navigating when the last navigation its events tell of
  // has completed: the completion of the page a click then left (still
  // queued) says nothing of the navigation the click started, which a slow
  // server has not answered yet.
  const std::vector<PageEvent> events = engine.take_events(tab);
  const auto last = std::find_if(events.rbegin(), events.rend(), [](const PageEvent& e) {
    return e.kind() == PageEventKind::NavigationCompleted ||
           e.kind() == PageEventKind::NavigationStarted;
  });
  return last != events.rend() && last->kind() == PageEventKind::NavigationCompleted;
}

Result<bool> wait_load_state_loop(Engine& engine, TabId tab, const std::string& state,
                                  std::string& ready, IdleWatch* idle) {
  ready = engine.ready_state(tab);
  if (state == "networkidle") {
    const bool quiet = engine.take_events(tab).empty();
    const NetworkActivity network = engine.network_activity(tab);
    if (!network.followed) return ready == "complete" && quiet;
    // A request that started before the wait and is still under way (a
    // fetch the page made on load) raises no event while it runs. One the
    // page is about to make (a search box's, once typing pauses; a
    // handler's, after a timer) has not started yet: the network must also
    // have been still for a while, from the wait's start on.
    const auto now = std::chrono::steady_clock::now();
    if (idle) idle->waiting_on = network.waiting_on;
    const auto since = idle ? std::max(idle->since, network.last) : network.last;
    return ready == "complete" && quiet && network.in_flight == 0 && now - since >= kNetworkQuiet;
  }
  if (state == "domcontentloaded") return ready == "interactive" || ready == "complete";
  return ready == "complete";
}

Result<bool> wait_element_loop(Engine& engine, TabId tab, const std::optional<std::string>& id,
                               const std::optional<std::string>& selector, bool& fallback) {
  if (id) {
    Result<Json> found = engine.evaluate(tab, letter_probe_script(*id));
    if (found.ok() && found->is_boolean() && found->get<bool>()) return true;
    // A letter the snapshot gave inside an open shadow root or a frame of
    // the page's own site, which a query of the document does not reach: the
    // page's own lookup of letters does.
    if (!found.ok()) return false;
    static constexpr const char* kFound =
        "!!(window.__zqFind?window.__zqFind(__LETTER__):document.querySelector(__SELECTOR__))";
    Result<Json> deep = engine.evaluate(tab, tools::element_script(kFound, letter_of(*id)));
    return deep.ok() && deep->is_boolean() && deep->get<bool>();
  }
  if (!selector) return false;
  Result<Json> found = engine.evaluate(tab, selector_probe_script(*selector));
  if (found.ok() && found->is_boolean()) {
    if (found->get<bool>()) return true;
  } else {
    // The page cannot run the query (not CSS, or no page script): from now on
    // the snapshot's element references answer too.
    fallback = true;
  }
  // The selector may name an element inside an open shadow root or a frame
  // of the page's own site, which the query above does not reach, or be an
  // XPath expression or a text, which it cannot see (a text is often valid
  // CSS that names no element). A page that did not answer the query is not
  // asked again in the same pass.
  if (found.ok() && live_page_holds(engine, tab, *selector, /*as_css=*/found->is_boolean()))
    return true;
  if (!fallback) return false;
  QUILLET_ASSIGN_OR_RETURN(Snapshot snap, engine.snapshot(tab));
  return snapshot_lists(snap, *selector);
}

Result<Json> wait_for_element(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::uint64_t timeout_ms, timeout_param(ctx, 5000));
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::string> id, opt_letter(ctx));
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::string> selector, ctx.opt<std::string>("selector"));
  Engine& engine = ctx.engine();
  bool fallback = false;
  QUILLET_TRY(poll_until(engine, tab, timeout_ms, "wait_for_element",
                         [&] { return wait_element_loop(engine, tab, id, selector, fallback); }));
  Json out = Json::object();
  out["found"] = true;
  return out;
}

Result<Json> wait_for_navigation(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::uint64_t timeout_ms, timeout_param(ctx, 10000));
  Engine& engine = ctx.engine();
  QUILLET_TRY(poll_until(engine, tab, timeout_ms, "wait_for_navigation",
                         [&] { return wait_navigation_loop(engine, tab); }));
  Json out = Json::object();
  out["navigated"] = true;
  return out;
}

Result<Json> wait_for_load_state(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::string> given, ctx.opt<std::string>("state"));
  const std::string state = given.value_or("load");
  // A state outside the set would wait for "load" and answer as if asked for it.
  if (state != "load" && state != "domcontentloaded" && state != "networkidle") {
    return err(ErrorKind::InvalidArgument, "unknown load state '" + debug::clipped(state) +
                                               "' (load|domcontentloaded|networkidle)");
  }
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::uint64_t timeout_ms, timeout_param(ctx, 10000));
  const std::string label = "wait_for_load_state('" + state + "')";
  Engine& engine = ctx.engine();
  std::string ready;
  IdleWatch idle;
  Status held = poll_until(engine, tab, timeout_ms, label,
                           [&] { return wait_load_state_loop(engine, tab, state, ready, &idle); });
  if (!held.ok()) {
    EngineError error = std::move(held).error();
    if (error.kind == ErrorKind::Timeout && !idle.waiting_on.empty())
      error.message +=
          " (a request of the page is still under way: " + debug::clipped(idle.waiting_on) + ")";
    return error;
  }
  Json out = Json::object();
  out["ready"] = std::move(ready);
  out["state"] = state;
  return out;
}

Result<Json> wait_for_condition(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string script, ctx.param<std::string>("script"));
  QUILLET_ASSIGN_OR_RETURN(std::uint64_t timeout_ms, timeout_param(ctx, 5000));
  Engine& engine = ctx.engine();
  std::string failure;
  Status held = poll_until(engine, tab, timeout_ms, "wait_for_condition",
                           [&] { return wait_condition_loop(engine, tab, script, &failure); });
  if (!held.ok()) {
    EngineError error = std::move(held).error();
    // Why the script never answered true, when it threw rather than answered false.
    if (error.kind == ErrorKind::Timeout && !failure.empty())
      error.message += " (last: " + debug::clipped(failure) + ")";
    return error;
  }
  Json out = Json::object();
  out["condition"] = true;
  return out;
}

Result<Json> wait_for_text(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string text, ctx.param<std::string>("text"));
  QUILLET_ASSIGN_OR_RETURN(std::uint64_t timeout_ms, timeout_param(ctx, 5000));
  const std::string label = "wait_for_text('" + debug::clipped(text) + "')";
  Engine& engine = ctx.engine();
  QUILLET_TRY(poll_until(engine, tab, timeout_ms, label,
                         [&] { return wait_text_loop(engine, tab, text); }));
  Json out = Json::object();
  out["found"] = true;
  return out;
}

Result<Json> assert_element_exists(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(Snapshot snap, ctx.engine().snapshot(tab));
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::string> id, opt_letter(ctx));
  bool exists = false;
  if (id) {
    const std::string letter = letter_of(*id);
    exists = std::any_of(snap.interactive.begin(), snap.interactive.end(),
                         [&](const SnapshotElement& el) { return el.id_text() == letter; });
  } else {
    QUILLET_ASSIGN_OR_RETURN(std::string selector, ctx.param<std::string>("selector"));
    exists = snapshot_lists(snap, selector) || live_page_holds(ctx.engine(), tab, selector);
  }
  if (!exists) return err(ErrorKind::Dom, "assert_element_exists: element not found");
  Json out = Json::object();
  out["exists"] = true;
  return out;
}

Result<Json> assert_text_contains(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string text, ctx.param<std::string>("text"));
  QUILLET_ASSIGN_OR_RETURN(std::string page, ctx.engine().page_text(tab));
  if (!shown_text_contains(page, text)) {
    return err(ErrorKind::Dom, "assert_text_contains: '" + debug::clipped(text) + "' not found");
  }
  if (!drawn_somewhere(ctx.engine(), tab, text)) {
    return err(ErrorKind::Dom, "assert_text_contains: '" + debug::clipped(text) +
                                   "' is only in a closed panel (a container of no height that "
                                   "shows nothing of it)");
  }
  Json out = Json::object();
  out["contains"] = true;
  return out;
}

Result<Json> assert_url_contains(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string part, ctx.param<std::string>("contains"));
  QUILLET_ASSIGN_OR_RETURN(std::string url, ctx.engine().url(tab));
  if (url.find(part) == std::string::npos) {
    return err(ErrorKind::Dom, "assert_url_contains: '" + debug::clipped(part) + "' not in '" +
                                   debug::clipped(url) + "'");
  }
  Json out = ok_object();
  out["url"] = std::move(url);
  return out;
}

Result<Json> assert_title(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string part, ctx.param<std::string>("contains"));
  QUILLET_ASSIGN_OR_RETURN(std::string title, ctx.engine().title(tab));
  if (title.find(part) == std::string::npos) {
    return err(ErrorKind::Dom, "assert_title: '" + debug::clipped(part) + "' not in '" +
                                   debug::clipped(title) + "'");
  }
  Json out = ok_object();
  out["title"] = std::move(title);
  return out;
}

// --- Wait loop ---

Status poll_until(Engine& engine, TabId tab, std::uint64_t timeout_ms, std::string_view label,
                  const tools::WaitPredicate& predicate) {
  // Saturates: a time-out near the u64 maximum waits until the condition holds.
  const auto deadline = saturating_deadline_ms(timeout_ms);
  // Every command an attempt sends ends by the wait's deadline: a page whose
  // script never yields answers none of them, and each would otherwise wait
  // out the engine's own time-out of seconds. A very short wait still gives
  // its first attempt a fair chance to be answered.
  const CommandDeadline bounded(
      std::max(deadline, std::chrono::steady_clock::now() + kLeastAttemptTime));
  auto held = poll_tab(engine, tab, deadline, [&]() -> Result<PollStep> {
    Result<bool> holds = predicate();
    if (!holds.ok()) return std::move(holds).error();
    if (*holds) return PollStep::Done;
    // A dialog the page opened holds it until the caller answers it, and a
    // crashed page until the caller reloads it: nothing the wait looks for
    // can come first, and waiting out the time-out would hide why.
    if (auto unreadable = engine.page_unreadable(tab)) return std::move(*unreadable);
    return PollStep::NotYet;
  });
  if (!held.ok()) return std::move(held).error();
  if (!*held) {
    return err(ErrorKind::Timeout,
               std::string(label) + " timed out after " + tools::duration_text(timeout_ms));
  }
  return {};
}

}  // namespace quillet::nav
