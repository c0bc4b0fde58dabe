// Request blocking, interception and basic authentication of the DevTools
// engine, and the pure rules they use (cdp_network.h).
//
// The browser cannot report its blocked-URL list, so the engine keeps each
// tab's patterns and always sends the whole list. Interception and
// authentication share the browser's "Fetch" domain, whose every enable
// replaces the last one, and an enable that handles authentication needs
// patterns that match the requests to be authenticated. So one enable is
// built from both rules: with credentials stored, every request pauses and the
// intake continues at once each one that no interception pattern names; with
// interception alone, only the interception patterns pause.
#include "engines/cdp/cdp_network.h"

#include <algorithm>
#include <utility>

#include "cdp/event.h"
#include "engines/cdp/cdp_engine.h"
#include "json/base64.h"

namespace quillet {

namespace cdp_network {

namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the UTF-8 sequence that starts at `at` (at least 1).
std::size_t sequence_length(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && is_continuation_byte(text[end])) ++end;
  return end - at;
}

const Json& member(const Json& object, const char* key) {
  static const Json kNull;
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

}  // namespace

bool url_pattern_matches(std::string_view pattern, std::string_view url) {
  // The set of URL positions the pattern read so far can end at, advanced one
  // pattern element at a time: linear in each, whatever the wildcards.
  std::vector<char> reach(url.size() + 1, 0);
  std::vector<char> next(url.size() + 1, 0);
  reach[0] = 1;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    std::fill(next.begin(), next.end(), 0);
    const char c = pattern[p];
    if (c == '*') {
      bool any = false;
      for (std::size_t u = 0; u <= url.size(); ++u) next[u] = any = any || reach[u];
    } else if (c == '?') {
      for (std::size_t u = 0; u <= url.size(); ++u) {
        if (!reach[u]) continue;
        next[u] = 1;
        if (u < url.size()) next[u + sequence_length(url, u)] = 1;
      }
    } else {
      const char literal = c == '\\' && p + 1 < pattern.size() ? pattern[++p] : c;
      for (std::size_t u = 0; u < url.size(); ++u) {
        if (reach[u] && url[u] == literal) next[u + 1] = 1;
      }
    }
    reach.swap(next);
  }
  return reach[url.size()] != 0;
}

bool any_pattern_matches(const std::vector<std::string>& patterns, std::string_view url) {
  for (const std::string& pattern : patterns) {
    if (url_pattern_matches(pattern, url)) return true;
  }
  return false;
}

std::string first_scalars(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_continuation_byte(text[i])) {
      if (count == limit) return std::string(text.substr(0, i));
      ++count;
    }
  }
  return std::string(text);
}

Json paused_request_record(const Json& params) {
  const Json& request = member(params, "request");
  Json record = Json::object();
  record["request_id"] = event::text_member(params, "requestId");
  record["url"] = event::text_member(request, "url");
  record["method"] = event::text_member(request, "method");
  record["resource_type"] = event::text_member(params, "resourceType");
  const Json& post = member(request, "postData");
  if (post.is_string())
    record["post_data"] = first_scalars(post.get_ref<const std::string&>(), kMaxPostDataScalars);
  return record;
}

Json fetch_patterns(const std::vector<std::string>& patterns) {
  Json list = Json::array();
  for (const std::string& pattern : patterns) list.push_back(Json{{"urlPattern", pattern}});
  return list;
}

bool remove_paused_request(std::vector<Json>& records, const std::string& request_id) {
  const auto removed = std::erase_if(records, [&request_id](const Json& record) {
    const Json& id = member(record, "request_id");
    return id.is_string() && id.get_ref<const std::string&>() == request_id;
  });
  return removed > 0;
}

}  // namespace cdp_network

using namespace cdp_network;

namespace {

// The text "request_id" of a record, or none.
std::optional<std::string> record_id(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find("request_id");
  if (it == record.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// --- Blocking ---

Status CdpEngine::block_urls(TabId tab, const std::vector<std::string>& patterns, bool enabled) {
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  {
    std::unique_lock lock(session->mu);
    if (enabled) {
      engine::add_patterns(session->blocked_urls, patterns);
    } else {
      engine::drop_patterns(session->blocked_urls, patterns);
    }
    ++session->network_generation;
  }
  // The browser takes the whole list each time; a change made by another
  // caller while this list was on its way is sent again, so the browser ends
  // with the latest list. A failed send leaves the kept list as changed: the
  // next call sends it whole.
  for (;;) {
    std::uint64_t generation = 0;
    Json urls;
    {
      std::shared_lock lock(session->mu);
      generation = session->network_generation;
      urls = session->blocked_urls;
    }
    auto reply = tab_call(*session, "Network.setBlockedURLs", Json{{"urls", std::move(urls)}});
    if (!reply.ok()) return std::move(reply).error();
    std::shared_lock lock(session->mu);
    if (session->network_generation == generation) return {};
  }
}

// --- Interception and authentication ---

void CdpEngine::apply_fetch_rules(const TabSession& tab) {
  for (;;) {
    std::uint64_t generation = 0;
    std::optional<Json> enable;
    {
      std::shared_lock lock(tab.mu);
      generation = tab.network_generation;
      if (tab.basic_auth) {
        // The browser refuses authentication handling without patterns, and
        // only challenges of requests the patterns match are reported.
        enable = Json{{"handleAuthRequests", true}, {"patterns", fetch_patterns({"*"})}};
      } else if (tab.intercept_patterns) {
        enable = Json{{"patterns", fetch_patterns(*tab.intercept_patterns)}};
      }
    }
    if (enable) {
      (void)tab_call(tab, "Fetch.enable", std::move(*enable));
    } else {
      (void)tab_call(tab, "Fetch.disable", Json::object());
    }
    std::shared_lock lock(tab.mu);
    if (tab.network_generation == generation) return;
  }
}

Status CdpEngine::set_interception(TabId tab, const std::vector<std::string>& patterns,
                                   bool enabled) {
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  std::vector<Json> released;
  {
    std::unique_lock lock(session->mu);
    if (enabled) {
      session->intercept_patterns = patterns;
    } else {
      session->intercept_patterns.reset();
      released.swap(session->paused_requests);
    }
    ++session->network_generation;
  }
  // Requests still paused would stay held while authentication keeps the
  // Fetch domain on: once interception is off, nothing waits.
  for (const Json& record : released) {
    if (auto id = record_id(record))
      (void)tab_call(*session, "Fetch.continueRequest", Json{{"requestId", *id}});
  }
  apply_fetch_rules(*session);
  return {};
}

Status CdpEngine::set_basic_auth(TabId tab, const std::string& user, const std::string& password) {
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  {
    std::unique_lock lock(session->mu);
    session->basic_auth = std::make_pair(user, password);
    session->basic_auth_origin.reset();
    ++session->network_generation;
  }
  apply_fetch_rules(*session);
  return {};
}

std::optional<CdpEngine::DeferredCall> CdpEngine::request_paused(const TabSessionPtr& tab,
                                                                 const CdpEvent& event) {
  if (!tab) return request_paused_locked(nullptr, event);
  std::optional<DeferredCall> call;
  {
    std::unique_lock lock(tab->mu);
    call = request_paused_locked(tab.get(), event);
  }
  if (tab->document_held.load(std::memory_order_acquire)) client_->wake_waiting_calls();
  return call;
}

std::optional<CdpEngine::DeferredCall> CdpEngine::request_paused_locked(TabSession* tab,
                                                                        const CdpEvent& event) {
  auto continue_call = [&event](std::string request_id) {
    return DeferredCall{event.session_id, "Fetch.continueRequest",
                        Json{{"requestId", std::move(request_id)}}};
  };
  // With credentials stored every request pauses (see apply_fetch_rules);
  // without them the browser paused only what the interception patterns name.
  // The record is built only for a request that is kept.
  const bool wanted =
      tab && tab->intercept_patterns &&
      (!tab->basic_auth ||
       any_pattern_matches(*tab->intercept_patterns,
                           event::text_member(member(event.params, "request"), "url")));
  if (!wanted) return continue_call(event::text_member(event.params, "requestId"));
  tab->paused_requests.push_back(paused_request_record(event.params));
  // The tab's own document held before its response (its main frame has the
  // target's id): the navigation waits on the caller.
  if (event::text_member(event.params, "resourceType") == "Document" &&
      event::text_member(event.params, "frameId") == tab->target_id &&
      !event.params.contains("responseStatusCode") &&
      !event.params.contains("responseErrorReason")) {
    tab->document_held.store(true, std::memory_order_release);
    tab->leave_held.store(true, std::memory_order_release);
  }
  if (tab->paused_requests.size() <= TabSession::kMaxPausedRequests) return std::nullopt;
  // The oldest record leaves the list; its request must not stay held with
  // nobody able to name it.
  std::optional<std::string> evicted = record_id(tab->paused_requests.front());
  tab->paused_requests.erase(tab->paused_requests.begin());
  if (!evicted) return std::nullopt;
  return continue_call(std::move(*evicted));
}

std::optional<std::pair<std::string, std::string>> CdpEngine::credentials_for_locked(
    TabSession& tab, const CdpEvent& event) {
  if (!tab.basic_auth) return std::nullopt;
  const std::string origin = event::text_member(member(event.params, "authChallenge"), "origin");
  if (!tab.basic_auth_origin) tab.basic_auth_origin = origin;
  if (*tab.basic_auth_origin != origin) return std::nullopt;
  return tab.basic_auth;
}

CdpEngine::DeferredCall CdpEngine::auth_answer(
    const CdpEvent& event, const std::optional<std::pair<std::string, std::string>>& credentials) {
  Json answer = credentials ? Json{{"password", credentials->second},
                                   {"response", "ProvideCredentials"},
                                   {"username", credentials->first}}
                            : Json{{"response", "CancelAuth"}};
  return DeferredCall{event.session_id, "Fetch.continueWithAuth",
                      Json{{"authChallengeResponse", std::move(answer)},
                           {"requestId", event::text_member(event.params, "requestId")}}};
}

// --- Paused requests ---

std::vector<Json> CdpEngine::pending_requests(TabId tab) {
  auto found = tab_session(tab);
  if (!found.ok()) return {};
  // A request paused a moment ago may still sit in the client's queue.
  intake();
  std::shared_lock lock((*found)->mu);
  return (*found)->paused_requests;
}

Status CdpEngine::settle_paused_request(TabId tab, const std::string& request_id,
                                        const std::string& method, Json params) {
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  auto reply = tab_call(*session, method, std::move(params));
  if (!reply.ok()) return std::move(reply).error();
  std::unique_lock lock(session->mu);
  remove_paused_request(session->paused_requests, request_id);
  return {};
}

Status CdpEngine::fulfill_request(TabId tab, const std::string& request_id, std::uint16_t status,
                                  const std::optional<std::vector<std::uint8_t>>& body,
                                  const std::optional<Json>& headers) {
  Json params{{"requestId", request_id}, {"responseCode", status}};
  if (headers) params["responseHeaders"] = *headers;
  if (body) params["body"] = base64::encode(body->data(), body->size());
  return settle_paused_request(tab, request_id, "Fetch.fulfillRequest", std::move(params));
}

Status CdpEngine::modify_response(TabId tab, const std::string& request_id, std::uint16_t status,
                                  const std::optional<std::vector<std::uint8_t>>& body,
                                  const std::optional<Json>& headers) {
  return fulfill_request(tab, request_id, status, body, headers);
}

Status CdpEngine::continue_request(TabId tab, const std::string& request_id) {
  return settle_paused_request(tab, request_id, "Fetch.continueRequest",
                               Json{{"requestId", request_id}});
}

Status CdpEngine::abort_request(TabId tab, const std::string& request_id) {
  return settle_paused_request(tab, request_id, "Fetch.failRequest",
                               Json{{"errorReason", "BlockedByClient"}, {"requestId", request_id}});
}

}  // namespace quillet
