// Cookies of the DevTools engine: read, set and delete through the tab's own
// session, so a tab in an isolated browser context reaches that context's
// cookie store. The browser's store is the only state; the engine keeps none.
#include <cmath>
#include <limits>

#include "engines/cdp/cdp_engine.h"

namespace quillet {

namespace {

using event::result_of;

// Seconds since the epoch as the protocol writes them (a double, -1 for a
// session cookie), truncated toward zero and kept inside the 64-bit range.
std::int64_t whole_seconds(double seconds) {
  if (std::isnan(seconds)) return 0;
  constexpr double kMax = 9223372036854775807.0;  // rounds to 2^63
  if (seconds >= kMax) return std::numeric_limits<std::int64_t>::max();
  if (seconds <= -kMax) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(seconds);
}

Cookie cookie_from_protocol(const Json& item) {
  Cookie cookie;
  cookie.path = "/";
  if (!item.is_object()) return cookie;
  auto text = [&item](const char* key) -> const Json* {
    auto it = item.find(key);
    return it != item.end() && it->is_string() ? &*it : nullptr;
  };
  auto flag = [&item](const char* key) {
    auto it = item.find(key);
    return it != item.end() && it->is_boolean() && it->get<bool>();
  };
  if (const Json* v = text("name")) cookie.name = v->get<std::string>();
  if (const Json* v = text("value")) cookie.value = v->get<std::string>();
  if (const Json* v = text("domain")) cookie.domain = v->get<std::string>();
  if (const Json* v = text("path")) cookie.path = v->get<std::string>();
  if (auto it = item.find("expires"); it != item.end() && it->is_number()) {
    cookie.expires = whole_seconds(it->get<double>());
  }
  cookie.secure = flag("secure");
  cookie.http_only = flag("httpOnly");
  if (const Json* v = text("sameSite")) cookie.same_site = v->get<std::string>();
  return cookie;
}

Json cookie_to_protocol(const Cookie& cookie) {
  Json params{{"name", cookie.name}, {"value", cookie.value},   {"domain", cookie.domain},
              {"path", cookie.path}, {"secure", cookie.secure}, {"httpOnly", cookie.http_only}};
  if (cookie.expires) params["expires"] = *cookie.expires;
  if (cookie.same_site) params["sameSite"] = *cookie.same_site;
  return params;
}

}  // namespace

Result<std::vector<Cookie>> CdpEngine::fetch_cookies(TabId tab) {
  auto found = tab_session(tab);
  if (!found.ok()) return std::move(found).error();
  // The page's own address, not the one the record last heard of: a click or
  // a script may have taken the page elsewhere without any event being
  // pumped since, and the old address would read the old page's cookies.
  auto address = url(tab);
  if (!address.ok() || address->empty()) return std::vector<Cookie>{};
  auto reply = tab_call(**found, "Network.getCookies", Json{{"urls", Json::array({*address})}});
  if (!reply.ok()) return std::move(reply).error();
  std::vector<Cookie> cookies;
  const Json* result = result_of(*reply);
  if (!result) return cookies;
  auto list = result->find("cookies");
  if (list == result->end() || !list->is_array()) return cookies;
  cookies.reserve(list->size());
  for (const Json& item : *list) cookies.push_back(cookie_from_protocol(item));
  return cookies;
}

Result<std::vector<Cookie>> CdpEngine::get_cookies(TabId tab,
                                                   const std::optional<std::string>& domain) {
  auto fetched = fetch_cookies(tab);
  if (!fetched.ok()) return std::vector<Cookie>{};
  std::vector<Cookie> cookies = std::move(fetched).value();
  if (domain) {
    std::erase_if(cookies, [&domain](const Cookie& c) {
      return !engine::cookie_matches(c, domain, std::nullopt);
    });
  }
  return cookies;
}

Status CdpEngine::set_cookie(TabId tab, const Cookie& cookie) {
  auto found = tab_session(tab);
  if (!found.ok()) return std::move(found).error();
  auto reply = tab_call(**found, "Network.setCookie", cookie_to_protocol(cookie));
  if (!reply.ok()) return std::move(reply).error();
  const Json* result = result_of(*reply);
  bool success = false;
  if (result) {
    auto it = result->find("success");
    success = it != result->end() && it->is_boolean() && it->get<bool>();
  }
  if (!success) return err(ErrorKind::Navigation, "Network.setCookie rejected");
  return {};
}

Status CdpEngine::delete_cookies(TabId tab, const std::optional<std::string>& domain,
                                 const std::optional<std::string>& name) {
  auto found = tab_session(tab);
  if (!found.ok()) return std::move(found).error();
  auto fetched = fetch_cookies(tab);
  if (!fetched.ok()) return {};
  std::vector<Cookie> matches = std::move(fetched).value();
  std::erase_if(matches, [&](const Cookie& c) { return !engine::cookie_matches(c, domain, name); });
  for (const Cookie& cookie : matches) {
    (void)tab_call(**found, "Network.deleteCookies",
                   Json{{"domain", cookie.domain}, {"name", cookie.name}, {"path", cookie.path}});
  }
  return {};
}

}  // namespace quillet
