// The in-memory engine's cookies, local storage, injected styles and URL
// patterns, and the operations it does not offer. None of these queues a page
// event or bumps a change notifier; reads hold the tab's shared lock, changes
// its exclusive lock, each for the whole operation.
#include <mutex>
#include <shared_mutex>

#include "engines/mock/mock_engine.h"
#include "engines/mock/storage.h"

namespace quillet {

namespace mock {

std::vector<Cookie> cookies_for_domain(const std::vector<Cookie>& cookies,
                                       std::string_view domain) {
  std::vector<Cookie> out;
  for (const Cookie& cookie : cookies) {
    if (cookie.domain == domain) out.push_back(cookie.clone());
  }
  return out;
}

}  // namespace mock

Result<std::vector<Cookie>> MockEngine::get_cookies(TabId id,
                                                    const std::optional<std::string>& domain) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr tab, this->tab(id));
  std::shared_lock<std::shared_mutex> lock(tab->lock);
  // An absent domain means all cookies, whereas an empty string is still a filter and selects only
  // cookies whose domain is empty.
  if (domain) return mock::cookies_for_domain(tab->cookies, *domain);
  std::vector<Cookie> out;
  out.reserve(tab->cookies.size());
  for (const Cookie& cookie : tab->cookies) out.push_back(cookie.clone());
  return out;
}

Status MockEngine::set_cookie(TabId id, const Cookie& cookie) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr tab, this->tab(id));
  std::unique_lock<std::shared_mutex> lock(tab->lock);
  // Dropping comes before adding, since the other order would let the drop remove the new cookie
  // too. A replaced cookie therefore moves to the end of the list.
  engine::drop_same_cookie(tab->cookies, cookie);
  tab->cookies.push_back(cookie.clone());
  return ok_status();
}

Status MockEngine::delete_cookies(TabId id, const std::optional<std::string>& domain,
                                  const std::optional<std::string>& name) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr tab, this->tab(id));
  std::unique_lock<std::shared_mutex> lock(tab->lock);
  // Both filters are handed on as optionals, so an absent one stays distinct from an empty string.
  // The call answers ok whether or not a cookie was removed.
  engine::drop_matching_cookies(tab->cookies, domain, name);
  return ok_status();
}

Result<std::optional<std::string>> MockEngine::storage_get(TabId id, const std::string& key) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr tab, this->tab(id));
  std::shared_lock<std::shared_mutex> lock(tab->lock);
  auto found = tab->storage.find(key);
  // A missing key is a success without a value. A key stored with an empty string returns a
  // present, empty value, so callers can tell the two apart.
  if (found == tab->storage.end()) return std::optional<std::string>();
  return std::optional<std::string>(found->second);
}

Status MockEngine::storage_set(TabId id, const std::string& key, const std::string& value) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr tab, this->tab(id));
  std::unique_lock<std::shared_mutex> lock(tab->lock);
  // Overwrites an existing value, where a plain insert would silently keep the old one.
  tab->storage.insert_or_assign(key, value);
  return ok_status();
}

Result<std::unordered_map<std::string, std::string>> MockEngine::storage_all(TabId id) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr tab, this->tab(id));
  std::shared_lock<std::shared_mutex> lock(tab->lock);
  // Returns a copy made under the lock, so later writes to the tab do not show in it.
  return tab->storage;
}

Status MockEngine::storage_clear(TabId id) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr tab, this->tab(id));
  std::unique_lock<std::shared_mutex> lock(tab->lock);
  tab->storage.clear();
  return ok_status();
}

Status MockEngine::inject_css(TabId id, const std::string& css) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr tab, this->tab(id));
  std::unique_lock<std::shared_mutex> lock(tab->lock);
  // Sheets pile up in the order of injection, and the same text injected twice is stored twice.
  // The tab's elements are not touched.
  tab->styles.push_back(css);
  return ok_status();
}

namespace {

// The list belongs to a tab, so the caller must hold that tab's exclusive lock. It returns a
// Status only so that both callers can pass its result straight on.
Status change_patterns(std::vector<std::string>& list, const std::vector<std::string>& patterns,
                       bool enabled) {
  if (enabled) {
    engine::add_patterns(list, patterns);
  } else {
    engine::drop_patterns(list, patterns);
  }
  return ok_status();
}

}  // namespace

Status MockEngine::block_urls(TabId id, const std::vector<std::string>& patterns, bool enabled) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr tab, this->tab(id));
  std::unique_lock<std::shared_mutex> lock(tab->lock);
  // Blocked patterns are kept apart from intercepted ones, so switching a pattern off in one list
  // leaves the other as it was.
  return change_patterns(tab->blocked, patterns, enabled);
}

Status MockEngine::set_interception(TabId id, const std::vector<std::string>& patterns,
                                    bool enabled) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr tab, this->tab(id));
  std::unique_lock<std::shared_mutex> lock(tab->lock);
  // This only records the patterns. The operations that would act on an intercepted request answer
  // unsupported further down.
  return change_patterns(tab->intercepted, patterns, enabled);
}

// Features this engine does not offer: each answers at once, whether or not
// the tab exists.

Status MockEngine::set_touch_emulation(TabId, bool) {
  return mock::unsupported(name(), "touch emulation");
}

Status MockEngine::set_geolocation(TabId, double, double, double) {
  return mock::unsupported(name(), "geolocation override");
}

Status MockEngine::set_timezone(TabId, const std::string&) {
  return mock::unsupported(name(), "timezone override");
}

Result<EncodedImage> MockEngine::capture_encoded(TabId, const std::string&) {
  // Raw pixels remain available through capture_rgba.
  return mock::unsupported(name(), "encoded capture");
}

Status MockEngine::set_basic_auth(TabId, const std::string&, const std::string&) {
  return mock::unsupported(name(), "basic auth");
}

// Text can still be entered with type_text, which names its element, or through key presses in
// dispatch_input.
Status MockEngine::insert_text(TabId, const std::string&) {
  return mock::unsupported(name(), "focused text insertion");
}

Result<ContextId> MockEngine::create_browser_context() {
  // The same kind of value converts to a Result here and to a Status elsewhere, so an unsupported
  // call never yields a ContextId.
  return mock::unsupported(name(), "isolated browser contexts");
}

Status MockEngine::dispose_browser_context(ContextId) {
  return mock::unsupported(name(), "disposing browser contexts");
}

Result<ContextId> MockEngine::adopt_browser_context(const std::string&) {
  return mock::unsupported(name(), "adopting browser contexts");
}

Status MockEngine::fulfill_request(TabId tab, const std::string&, std::uint16_t,
                                   const std::optional<std::vector<std::uint8_t>>&,
                                   const std::optional<Json>&) {
  // The tab id is passed along for the error only. The tab is not looked up here, and the status
  // code, body and headers are ignored.
  return mock::unsupported_on_tab(name(), "request interception fulfillment", tab);
}

Status MockEngine::continue_request(TabId tab, const std::string&) {
  return mock::unsupported_on_tab(name(), "request interception", tab);
}

Status MockEngine::modify_response(TabId tab, const std::string&, std::uint16_t,
                                   const std::optional<std::vector<std::uint8_t>>&,
                                   const std::optional<Json>&) {
  // Gives the same feature label as continue_request, while fulfill_request has one of its own.
  return mock::unsupported_on_tab(name(), "request interception", tab);
}

Status MockEngine::abort_request(TabId tab, const std::string& request_id) {
  // Delegates so that aborting and continuing give the same error. A change to continue_request
  // therefore changes this operation as well.
  return continue_request(tab, request_id);
}

}  // namespace quillet
