#include "engines/cdp/cdp_engine.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/page_script.h"
#include "json/debug.h"
#include "json/json.h"
#include "page_scripts.h"

namespace quillet {

namespace {

using event::result_of;
using event::text_member;

// What title and url answer for a tab they cannot read: the empty text for a
// tab the engine does not hold, the lost connection's error on a dead browser.
Result<std::string> lost_or_empty(Engine& engine) {
  if (auto lost = engine.connection_error()) return std::move(*lost);
  return std::string();
}

}  // namespace

// --- Page reads ---

std::optional<Json> CdpEngine::target_info(const TabSession& tab) {
  if (tab.target_id.empty()) return std::nullopt;
  auto reply = client_->call_with_timeout(std::nullopt, "Target.getTargetInfo",
                                          Json{{"targetId", tab.target_id}}, kShortEvalMs);
  const Json* result = reply.ok() ? result_of(*reply) : nullptr;
  if (!result || !result->contains("targetInfo") || !(*result)["targetInfo"].is_object())
    return std::nullopt;
  return (*result)["targetInfo"];
}

std::string CdpEngine::shown_title(const Json& target_info) {
  std::string title = text_member(target_info, "title");
  // For a document without a title the browser shows its address, without
  // the scheme: that is no title the page has.
  const std::string address = text_member(target_info, "url");
  const auto scheme_end = address.find("://");
  const std::string bare =
      scheme_end == std::string::npos ? address : address.substr(scheme_end + 3);
  if (title == address || title == bare) title.clear();
  return title;
}

std::optional<std::string> CdpEngine::browser_title(const TabSession& tab) {
  const std::optional<Json> found = target_info(tab);
  if (!found) return std::nullopt;
  return shown_title(*found);
}

Result<Json> CdpEngine::evaluate(TabId tab, const std::string& expression) {
  return eval_value(tab, expression);
}

Result<std::string> CdpEngine::page_text(TabId tab) {
  static const std::string script = scripts::fill(
      scripts::engines_cdp_page_text, {{"DROP_CLOSED", "false"},
                                       {"SKIPPED_TEXT", scripts::engines_cdp_skipped_text},
                                       {"CLIPPED_AWAY", scripts::engines_cdp_clipped_away}});
  return eval_text(tab, script);
}

Result<std::string> CdpEngine::page_html(TabId tab) {
  return eval_text(tab, "document.documentElement?document.documentElement.outerHTML:''");
}

Result<std::vector<Link>> CdpEngine::extract_links(TabId tab) {
  static const std::string script =
      scripts::fill(scripts::engines_cdp_links, {{"DRAWN_TEXT", scripts::engines_cdp_drawn_text},
                                                 {"PAGE_ROOTS", scripts::engines_cdp_page_roots}});
  auto value = eval_value(tab, script);
  if (!value.ok()) return std::move(value).error();
  std::vector<Link> links;
  if (!value->is_array()) return links;
  links.reserve(value->size());
  for (const Json& item : *value)
    links.push_back(Link{text_member(item, "url"), text_member(item, "text")});
  return links;
}

Result<std::vector<Image>> CdpEngine::extract_images(TabId tab) {
  static const std::string script =
      scripts::fill(scripts::engines_cdp_images, {{"PAGE_ROOTS", scripts::engines_cdp_page_roots}});
  auto value = eval_value(tab, script);
  if (!value.ok()) return std::move(value).error();
  std::vector<Image> images;
  if (!value->is_array()) return images;
  images.reserve(value->size());
  for (const Json& item : *value) {
    Image image;
    image.src = text_member(item, "src");
    image.alt = text_member(item, "alt");
    images.push_back(std::move(image));
  }
  return images;
}

Result<std::vector<std::vector<std::string>>> CdpEngine::extract_table(TabId tab) {
  static const std::string script = scripts::fill(
      scripts::engines_cdp_table_rows, {{"PAGE_ROOTS", scripts::engines_cdp_page_roots}});
  auto value = eval_value(tab, script);
  if (!value.ok()) return std::move(value).error();
  std::vector<std::vector<std::string>> rows;
  if (!value->is_array()) return rows;
  rows.reserve(value->size());
  for (const Json& row : *value) {
    std::vector<std::string> cells;
    if (row.is_array()) {
      for (const Json& cell : row) {
        if (cell.is_string()) cells.push_back(cell.get<std::string>());
      }
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

Result<Json> CdpEngine::evaluate_xpath(TabId tab, const std::string& expression) {
  // The expression enters as a JSON literal: quoting it by hand let a
  // backslash end the string and run the rest as script. An expression whose
  // value is a number, text or truth value (count(//a), string(//h1)) cannot
  // be read as a node list (a TypeError) and answers that value instead.
  return eval_value(
      tab, scripts::fill(scripts::engines_cdp_xpath, {{"EXPRESSION", json::quoted(expression)}}));
}

Status CdpEngine::inject_css(TabId tab, const std::string& css) {
  auto session = tab_session(tab);
  if (!session.ok()) return std::move(session).error();
  // The page answers no command under a dialog, nor once its renderer ended:
  // the style sheet's command would wait out the whole time-out first.
  QUILLET_TRY(refuse_unavailable_page(**session));
  (void)tab_call(**session, "CSS.enable", Json::object());
  // A page whose Content-Security-Policy allows no inline style keeps the
  // <style> element but never applies it (it gets no sheet): the rules then
  // go in as a style sheet of the document's own making, which the policy
  // leaves alone.
  auto value =
      eval_on(**session,
              "(()=>{const css=" + json::quoted(css) +
                  ";let s=document.createElement('style');s.textContent=css;"
                  "(document.head||document.documentElement).appendChild(s);if(s.sheet)return 'ok';"
                  "s.remove();try{const c=new CSSStyleSheet();c.replaceSync(css);"
                  "document.adoptedStyleSheets=[...document.adoptedStyleSheets,c];return 'ok';}"
                  "catch(e){return 'the page applies no style sheet of ours: '+e;}})()",
              client_->timeout_ms());
  if (!value.ok()) return std::move(value).error();
  if (value->is_string() && *value != "ok")
    return err(ErrorKind::Evaluate, "inject_css: " + debug::clipped(value->get<std::string>()));
  return {};
}

Result<std::string> CdpEngine::title(TabId tab) {
  auto session = tab_session(tab);
  if (!session.ok()) return lost_or_empty(*this);
  auto value = eval_on(**session, "document.title||''", kShortEvalMs);
  // A page without a title answers the empty text: the remembered one is the
  // page before it.
  if (value.ok() && value->is_string()) return value->get<std::string>();
  // The remembered title stands in for a busy page, never for a dead browser.
  if (auto lost = connection_error()) return std::move(*lost);
  // The browser keeps the title of a page whose script never yields, and
  // answers for it at once.
  if (auto shown = browser_title(**session)) return std::move(*shown);
  {
    std::shared_lock lock((*session)->mu);
    if (!(*session)->title.empty()) return (*session)->title;
  }
  // Nothing read is not a page without a title.
  return err(ErrorKind::Timeout, "title unknown: the page did not answer (" +
                                     (value.ok() ? std::string("no text") : value.error().message) +
                                     ")");
}

Result<std::string> CdpEngine::url(TabId tab) {
  auto session = tab_session(tab);
  if (!session.ok()) return lost_or_empty(*this);
  auto value = eval_on(**session, "location.href||''", kShortEvalMs);
  if (value.ok() && value->is_string() && !value->get_ref<const std::string&>().empty()) {
    return value->get<std::string>();
  }
  if (auto lost = connection_error()) return std::move(*lost);
  std::shared_lock lock((*session)->mu);
  return (*session)->url;
}

// One page visit for both: right after a load the renderer is often busy, and
// every evaluation waits its turn there. Each half falls back exactly as
// url() and title() do.
Result<std::pair<std::string, std::string>> CdpEngine::url_and_title(TabId tab) {
  using Pair = std::pair<std::string, std::string>;
  auto session = tab_session(tab);
  if (!session.ok()) {
    if (auto lost = connection_error()) return std::move(*lost);
    return Pair();
  }
  TabSession& record = **session;
  // A page that answered is taken at its word (a page without a title has
  // the empty one); the remembered texts stand in only for a page that did
  // not answer.
  const auto answered = [](const Result<Json>& value) {
    return value.ok() && value->is_array() && value->size() == 2 && (*value)[0].is_string() &&
           (*value)[1].is_string() && !(*value)[0].get_ref<const std::string&>().empty();
  };
  auto value = read_identity(record);
  if (!answered(value)) {
    if (auto lost = connection_error()) return std::move(*lost);
    // The address recorded is the one a navigation asked for. A document of
    // another site can take seconds to commit while its renderer starts; one
    // handed to a renderer that does not answer (a handler of the page being
    // left that never returns) commits nowhere, and the tab does not show it.
    std::optional<std::uint64_t> before;
    {
      std::shared_lock lock(record.mu);
      before = record.committed_before_navigate;
    }
    if (before) {
      if (!await_commit_after(record, *before, client_->timeout_ms())) {
        if (auto lost = connection_error()) return std::move(*lost);
        std::unique_lock lock(record.mu);
        record.committed_before_navigate.reset();
        return err(ErrorKind::Timeout,
                   "navigation to " + record.url + " did not commit within " +
                       std::to_string(client_->timeout_ms()) +
                       " ms: the page being left does not answer (a script that does not "
                       "yield?); close the tab or navigate it to another site");
      }
      value = read_identity(record);
    }
  }
  if (answered(value)) {
    Pair read((*value)[0].get<std::string>(), (*value)[1].get<std::string>());
    // Kept for when this page stops answering: until then the record holds
    // the title of the page before it.
    std::unique_lock lock(record.mu);
    record.title = read.second;
    record.committed_before_navigate.reset();
    return read;
  }
  if (auto lost = connection_error()) return std::move(*lost);
  std::optional<std::string> shown = browser_title(record);
  std::shared_lock lock(record.mu);
  Pair out(record.url, shown.value_or(record.title));
  return out;
}

Result<std::optional<std::string>> CdpEngine::storage_get(TabId tab, const std::string& key) {
  auto value = eval_value(tab, "localStorage.getItem(" + json::quoted(key) + ")");
  if (!value.ok()) return std::move(value).error();
  if (value->is_string()) return std::optional<std::string>(value->get<std::string>());
  return std::optional<std::string>();
}

Status CdpEngine::storage_set(TabId tab, const std::string& key, const std::string& value) {
  // A page without local storage (about:blank, a sandboxed or opaque origin)
  // throws, and so does a full one: the write did not happen and is not
  // reported as done.
  auto result = eval_value(tab, "(()=>{try{localStorage.setItem(" + json::quoted(key) + "," +
                                    json::quoted(value) +
                                    ");return true;}catch(e){return {failed:String(e)};}})()");
  if (!result.ok()) return std::move(result).error();
  if (result->is_object() && result->contains("failed")) {
    const Json& reason = (*result)["failed"];
    return err(ErrorKind::Evaluate,
               "localStorage.setItem failed: " +
                   (reason.is_string() ? reason.get<std::string>() : reason.dump()));
  }
  return {};
}

Result<std::unordered_map<std::string, std::string>> CdpEngine::storage_all(TabId tab) {
  // The entries come wrapped, so that a script exception (answered as an
  // {"error": ...} object) is never read as a stored key "error". A page
  // that has no local storage at all has no entries.
  auto value = eval_value(
      tab,
      "(()=>{let s;try{s=localStorage;}catch(e){return {entries:{}};}const o={};"
      "for(let i=0;i<s.length;i++){const k=s.key(i);o[k]=s.getItem(k);}return {entries:o};})()");
  if (!value.ok()) return std::move(value).error();
  std::unordered_map<std::string, std::string> all;
  if (!value->is_object()) return all;
  auto entries = value->find("entries");
  if (entries == value->end() || !entries->is_object()) {
    auto error = value->find("error");
    if (error != value->end()) {
      return err(ErrorKind::Evaluate,
                 "reading localStorage failed: " +
                     (error->is_string() ? error->get<std::string>() : error->dump()));
    }
    return all;
  }
  for (auto it = entries->begin(); it != entries->end(); ++it) {
    if (it->is_string()) all.emplace(it.key(), it->get<std::string>());
  }
  return all;
}

Status CdpEngine::storage_clear(TabId tab) {
  auto result = eval_value(tab, "localStorage.clear()");
  if (!result.ok()) return std::move(result).error();
  return {};
}

}  // namespace quillet
