/*
 * Checks the per-tab state the mock engine keeps for cookies, local storage, URL patterns and
 * injected styles, and the operations it refuses. Each test works on one open tab, changes it
 * through the engine and reads it back, either through a getter or, where these tests use none,
 * from the tab's own record under its lock. The later tests fix the common rules: such changes
 * raise no events or change counters, an unknown tab is an error, and unsupported operations
 * answer before looking for the tab.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engines/mock/mock_engine.h"
#include "engines/mock/storage.h"

namespace quillet {
namespace {

Cookie cookie(std::string name, std::string domain, std::string value = "v") {
  Cookie c;
  c.name = std::move(name);
  c.value = std::move(value);
  c.domain = std::move(domain);
  c.path = "/";
  return c;
}

// Keeps the order of the list, so comparing the result checks the order of the cookies as well as
// which ones are present.
std::vector<std::pair<std::string, std::string>> names_and_domains(
    const std::vector<Cookie>& cookies) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Cookie& c : cookies) out.emplace_back(c.name, c.domain);
  return out;
}

// Drops the value and keeps the error, so calls that return different types can share one table of
// functions returning Status.
template <class T>
Status status_of(const Result<T>& r) {
  return r.ok() ? Status() : Status(r.error());
}

class MockStorage : public ::testing::Test {
 protected:
  // Opening a tab may queue events of its own. Taking them here leaves the queue empty, so the
  // later test for no events sees just what its own calls cause.
  void SetUp() override {
    TabOptions options;
    options.activate = true;
    auto id = engine_.new_tab("about:blank", options);
    ASSERT_TRUE(id.ok());
    tab_ = *id;
    engine_.take_events(tab_);
  }
  // Direct view of the tab's state for lists that are not read through the engine here. It looks
  // the tab up on each call and requires that the tab is open.
  MockTabPtr record() { return *engine_.tab(tab_); }

  MockEngine engine_;
  TabId tab_ = 0;
};

TEST_F(MockStorage, SettingACookieReplacesSameNameAndDomainAtTheEnd) {
  ASSERT_TRUE(engine_.set_cookie(tab_, cookie("a", "d.com", "1")).ok());
  ASSERT_TRUE(engine_.set_cookie(tab_, cookie("b", "d.com")).ok());
  ASSERT_TRUE(engine_.set_cookie(tab_, cookie("a", "other.com")).ok());
  // Identity is name plus domain. The old "a" on d.com is removed and the new one appended, so the
  // order goes from a, b, a(other.com) to b, a(other.com), a(d.com), and "a" on other.com is
  // untouched.
  ASSERT_TRUE(engine_.set_cookie(tab_, cookie("a", "d.com", "2")).ok());

  auto all = engine_.get_cookies(tab_, std::nullopt);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(names_and_domains(*all), (std::vector<std::pair<std::string, std::string>>{
                                         {"b", "d.com"}, {"a", "other.com"}, {"a", "d.com"}}));
  EXPECT_EQ(all->back().value, "2");
}

TEST_F(MockStorage, CookiesForADomainMatchItExactly) {
  // The variants a browser might treat as related, namely a leading dot, capitals and a subdomain,
  // must not match. "d.com" comes twice: the second cookie has the same name and domain and
  // replaces the first, so one is found.
  for (const char* domain : {"d.com", ".d.com", "D.COM", "sub.d.com", "d.com"}) {
    ASSERT_TRUE(engine_.set_cookie(tab_, cookie(std::string("c-") + domain, domain)).ok());
  }
  ASSERT_TRUE(engine_.set_cookie(tab_, cookie("second", "d.com")).ok());
  auto found = engine_.get_cookies(tab_, std::string("d.com"));
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(names_and_domains(*found), (std::vector<std::pair<std::string, std::string>>{
                                           {"c-d.com", "d.com"}, {"second", "d.com"}}));
  // No match is an empty success, not an error.
  auto none = engine_.get_cookies(tab_, std::string("nowhere"));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST_F(MockStorage, DeleteCookiesMatchesEveryGivenCriterion) {
  using Names = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* label;
    std::optional<std::string> domain;
    std::optional<std::string> name;
    Names left;
  };
  // A criterion left out matches everything and two given ones must both hold, so "x.com" with "a"
  // removes one cookie of four, and giving neither clears the tab. The comparison respects letter
  // case, which is why "X.COM" with "A" removes nothing.
  const Case cases[] = {
      {"name only", std::nullopt, "a", {{"b", "x.com"}, {"b", "y.com"}}},
      {"domain only", "x.com", std::nullopt, {{"a", "y.com"}, {"b", "y.com"}}},
      {"both", "x.com", "a", {{"b", "x.com"}, {"a", "y.com"}, {"b", "y.com"}}},
      {"neither", std::nullopt, std::nullopt, {}},
      {"letter case differs",
       "X.COM",
       "A",
       {{"a", "x.com"}, {"b", "x.com"}, {"a", "y.com"}, {"b", "y.com"}}},
  };
  for (const Case& c : cases) {
    // Empties what the previous case left, relying on the same rule that the "neither" case
    // checks.
    ASSERT_TRUE(engine_.delete_cookies(tab_, std::nullopt, std::nullopt).ok());
    for (const char* domain : {"x.com", "y.com"}) {
      for (const char* name : {"a", "b"})
        ASSERT_TRUE(engine_.set_cookie(tab_, cookie(name, domain)).ok());
    }
    ASSERT_TRUE(engine_.delete_cookies(tab_, c.domain, c.name).ok()) << c.label;
    EXPECT_EQ(names_and_domains(*engine_.get_cookies(tab_, std::nullopt)), c.left) << c.label;
  }
}

TEST_F(MockStorage, LocalStorageKeepsTheLastValuePerKey) {
  auto absent = engine_.storage_get(tab_, "k");
  ASSERT_TRUE(absent.ok());
  // A key that was never set is a success holding no value, so callers must test the optional and
  // not just the result.
  EXPECT_EQ(*absent, std::nullopt);

  ASSERT_TRUE(engine_.storage_set(tab_, "k", "1").ok());
  ASSERT_TRUE(engine_.storage_set(tab_, "k", "2").ok());
  ASSERT_TRUE(engine_.storage_set(tab_, "", "empty key").ok());
  EXPECT_EQ(*engine_.storage_get(tab_, "k"), std::optional<std::string>("2"));
  EXPECT_EQ(*engine_.storage_all(tab_),
            (std::unordered_map<std::string, std::string>{{"k", "2"}, {"", "empty key"}}));

  ASSERT_TRUE(engine_.storage_clear(tab_).ok());
  EXPECT_TRUE(engine_.storage_all(tab_)->empty());
  EXPECT_EQ(*engine_.storage_get(tab_, "k"), std::nullopt);
}

TEST_F(MockStorage, PatternsAreAddedOnceAndRemovedEverywhere) {
  using List = std::vector<std::string>;
  // Blocking and interception follow the same list rules, so one body tests both: change adds or
  // removes patterns, and read copies the list from the record.
  struct Case {
    const char* label;
    std::function<Status(const List&, bool)> change;
    std::function<List()> read;
  };
  const Case cases[] = {
      {"block_urls", [&](const List& p, bool on) { return engine_.block_urls(tab_, p, on); },
       [&] {
         // Requests may read and change a tab from different threads, so the list is copied while
         // the record's shared lock is held.
         std::shared_lock lock(record()->lock);
         return record()->blocked;
       }},
      {"set_interception",
       [&](const List& p, bool on) { return engine_.set_interception(tab_, p, on); },
       [&] {
         std::shared_lock lock(record()->lock);
         return record()->intercepted;
       }},
  };
  for (const Case& c : cases) {
    // A repeat is dropped both within one call and across calls, and the order of first adding is
    // kept: the second call brings "*ads*" again and adds just "*.css".
    ASSERT_TRUE(c.change({"*.png", "*ads*", "*.png"}, true).ok()) << c.label;
    ASSERT_TRUE(c.change({"*ads*", "*.css"}, true).ok()) << c.label;
    EXPECT_EQ(c.read(), (List{"*.png", "*ads*", "*.css"})) << c.label;

    // Removing an empty list changes nothing; it does not mean "remove everything".
    ASSERT_TRUE(c.change({}, false).ok()) << c.label;
    EXPECT_EQ(c.read(), (List{"*.png", "*ads*", "*.css"})) << c.label;
    // Unknown patterns are skipped, and the known one in the same call is still removed.
    ASSERT_TRUE(c.change({"*.png", "never added"}, false).ok()) << c.label;
    EXPECT_EQ(c.read(), (List{"*ads*", "*.css"})) << c.label;
  }
  // Each operation keeps its own list.
  ASSERT_TRUE(engine_.block_urls(tab_, {"only-blocked"}, true).ok());
  EXPECT_EQ(record()->intercepted, (List{"*ads*", "*.css"}));
}

TEST_F(MockStorage, InjectedStylesAreAppendedEvenWhenEqual) {
  ASSERT_TRUE(engine_.inject_css(tab_, "body{color:red}").ok());
  ASSERT_TRUE(engine_.inject_css(tab_, "body{color:red}").ok());
  // Unlike the patterns, styles are not merged: injecting the same text twice leaves two entries.
  EXPECT_EQ(record()->styles, (std::vector<std::string>{"body{color:red}", "body{color:red}"}));
}

TEST_F(MockStorage, ChangesQueueNoEventsAndLeaveCountersAlone) {
  // Both counters are compared at the end, so whoever watches them for changes will not learn of
  // cookie, storage, style or pattern changes.
  const std::uint64_t tab_seq = engine_.tab_change_seq(tab_);
  const std::uint64_t engine_seq = engine_.engine_change_seq();
  ASSERT_TRUE(engine_.set_cookie(tab_, cookie("a", "d.com")).ok());
  ASSERT_TRUE(engine_.delete_cookies(tab_, std::nullopt, std::nullopt).ok());
  ASSERT_TRUE(engine_.storage_set(tab_, "k", "v").ok());
  ASSERT_TRUE(engine_.storage_clear(tab_).ok());
  ASSERT_TRUE(engine_.inject_css(tab_, "p{}").ok());
  ASSERT_TRUE(engine_.block_urls(tab_, {"x"}, true).ok());
  ASSERT_TRUE(engine_.set_interception(tab_, {"x"}, true).ok());
  EXPECT_EQ(engine_.tab_change_seq(tab_), tab_seq);
  EXPECT_EQ(engine_.engine_change_seq(), engine_seq);
  EXPECT_TRUE(engine_.take_events(tab_).empty());
}

TEST_F(MockStorage, MissingTabIsNamedByItsDebugForm) {
  // The fixture opens a single tab, and this is not its id.
  const TabId missing = 7;
  // The arguments are otherwise valid, so the missing tab is the one thing that can fail. Removing
  // a pattern is included: it must report the tab even though there would be nothing to remove.
  const std::vector<std::pair<const char*, std::function<Status()>>> ops = {
      {"get_cookies", [&] { return status_of(engine_.get_cookies(missing, std::nullopt)); }},
      {"set_cookie", [&] { return engine_.set_cookie(missing, cookie("a", "d")); }},
      {"delete_cookies",
       [&] { return engine_.delete_cookies(missing, std::nullopt, std::nullopt); }},
      {"storage_get", [&] { return status_of(engine_.storage_get(missing, "k")); }},
      {"storage_set", [&] { return engine_.storage_set(missing, "k", "v"); }},
      {"storage_all", [&] { return status_of(engine_.storage_all(missing)); }},
      {"storage_clear", [&] { return engine_.storage_clear(missing); }},
      {"inject_css", [&] { return engine_.inject_css(missing, "p{}"); }},
      {"block_urls", [&] { return engine_.block_urls(missing, {"x"}, true); }},
      {"set_interception", [&] { return engine_.set_interception(missing, {"x"}, false); }},
  };
  for (const auto& [name, op] : ops) {
    Status status = op();
    ASSERT_FALSE(status.ok()) << name;
    EXPECT_EQ(status.error().kind, ErrorKind::TabNotFound) << name;
    EXPECT_EQ(status.error().message, "tab TabId(7) not found") << name;
  }
}

TEST_F(MockStorage, UnsupportedOperationsAnswerTheirOwnMessage) {
  // Real values rather than empty optionals, so the refusal is shown not to depend on a missing
  // body or headers.
  const std::optional<std::vector<std::uint8_t>> body = std::vector<std::uint8_t>{1, 2, 3};
  const std::optional<Json> headers = Json::object();
  // Tab 4 is never opened: these answer before any lookup. The open tab
  // answers the same.
  for (TabId t : {TabId{4}, tab_}) {
    const std::string n = std::to_string(t);
    // Only the four request operations end their message with the tab's id, hence n. The three
    // browser context calls take no tab and simply run the same way in both rounds.
    const std::vector<std::tuple<const char*, std::function<Status()>, std::string>> cases = {
        {"set_touch_emulation", [&] { return engine_.set_touch_emulation(t, true); },
         "engine 'mock' does not support touch emulation"},
        {"set_geolocation", [&] { return engine_.set_geolocation(t, 1.0, 2.0, 3.0); },
         "engine 'mock' does not support geolocation override"},
        {"set_timezone", [&] { return engine_.set_timezone(t, "Europe/Paris"); },
         "engine 'mock' does not support timezone override"},
        {"capture_encoded", [&] { return status_of(engine_.capture_encoded(t, "png")); },
         "engine 'mock' does not support encoded capture"},
        {"set_basic_auth", [&] { return engine_.set_basic_auth(t, "u", "p"); },
         "engine 'mock' does not support basic auth"},
        {"insert_text", [&] { return engine_.insert_text(t, "hi"); },
         "engine 'mock' does not support focused text insertion"},
        {"create_browser_context", [&] { return status_of(engine_.create_browser_context()); },
         "engine 'mock' does not support isolated browser contexts"},
        {"dispose_browser_context", [&] { return engine_.dispose_browser_context(1); },
         "engine 'mock' does not support disposing browser contexts"},
        {"adopt_browser_context", [&] { return status_of(engine_.adopt_browser_context("ctx")); },
         "engine 'mock' does not support adopting browser contexts"},
        {"fulfill_request", [&] { return engine_.fulfill_request(t, "r1", 200, body, headers); },
         "engine 'mock' does not support request interception fulfillment; tab " + n},
        {"continue_request", [&] { return engine_.continue_request(t, "r1"); },
         "engine 'mock' does not support request interception; tab " + n},
        {"modify_response", [&] { return engine_.modify_response(t, "r1", 404, body, headers); },
         "engine 'mock' does not support request interception; tab " + n},
        {"abort_request", [&] { return engine_.abort_request(t, "r1"); },
         "engine 'mock' does not support request interception; tab " + n},
    };
    for (const auto& [name, op, message] : cases) {
      Status status = op();
      ASSERT_FALSE(status.ok()) << name;
      // For tab 4 the kind matters most: a lookup made first would give TabNotFound and hide that
      // the operation is not supported at all.
      EXPECT_EQ(status.error().kind, ErrorKind::Unsupported) << name;
      EXPECT_EQ(status.error().message, message) << name << " on tab " << t;
    }
  }
}

}  // namespace
}  // namespace quillet
