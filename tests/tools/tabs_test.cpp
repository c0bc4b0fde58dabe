/*
 * Checks the tab tools by calling them through the kernel and comparing the JSON answer, the
 * engine's tabs and, for the opening tools, the audit log. Tests open their starting tabs with
 * open(), which makes them active, or with open_inactive(), which goes to the inner engine and
 * leaves the active tab alone. Hooks on the outer engine make a snapshot or a close fail on
 * demand. The matching rules of tabs::find_tab are tested directly on a hand-made list.
 */
#include "tools/tabs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json.h"
#include "tools/hook_fixture.h"

namespace quillet {
namespace {

using testing::expect_failure;
using testing::expect_written;
using testing::HookedTest;

using testing::kLogin;
using testing::kWelcome;
constexpr const char* kSearch = "https://example.com/search?q=x";

class TabTools : public HookedTest {
 protected:
  // Opens a tab without making it active.
  TabId open_inactive(const std::string& url) {
    // The check below is an EXPECT because an ASSERT can only be used in a function returning
    // void. After a failure the helper returns 0 and the test carries on, already marked as
    // failed.
    Result<TabId> tab = engine().inner().new_tab(url, TabOptions{});
    EXPECT_TRUE(tab.ok());
    return tab.ok() ? tab.value() : 0;
  }
};

TEST_F(TabTools, NewTabOpensThroughTheAuditedOpen) {
  // A URL that shows a different page still comes back as passed.
  const Result<Json> r = call("new_tab", {{"url", "HTTPS://Example.com/LOGIN"}});
  ASSERT_TRUE(r.ok()) << r.error().message;
  const TabId tab = r->at("tab").get<TabId>();
  EXPECT_EQ(r->at("url"), "HTTPS://Example.com/LOGIN");
  EXPECT_EQ(engine().active_tab(), tab);
  // The title shows that the differently cased address still reached the login page, although the
  // answer repeats the caller's spelling.
  EXPECT_EQ(engine().title(tab).value(), "Login");

  // Newest first: the tool call, then the "open" it made.
  const Json audit = kernel().audit();
  // Exactly two entries: the tool opens its tab through the audited operation, so the inner step
  // is logged as well.
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(audit[0]["action"], "new_tab");
  EXPECT_EQ(audit[1]["action"], "open");
  EXPECT_EQ(audit[1]["params"], Json({{"url", "HTTPS://Example.com/LOGIN"}}));
  EXPECT_EQ(audit[1]["tab"], tab);
}

TEST_F(TabTools, NewWindowOpensAnActiveTabWithoutAnOpenEntry) {
  open(kWelcome);
  const Result<Json> r = call("new_window", {{"url", kSearch}});
  ASSERT_TRUE(r.ok()) << r.error().message;
  const TabId tab = r->at("tab").get<TabId>();
  expect_written(r, R"({"tab":)" + std::to_string(tab) + R"(,"url":")" + kSearch + R"("})");
  EXPECT_EQ(engine().active_tab(), tab);
  const Json audit = kernel().audit();
  // Only the tool call is logged. The tab opened during setup leaves no entry, and an audited open
  // inside new_window would make this 2.
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0]["action"], "new_window");
}

TEST_F(TabTools, CloseTabClosesTheNamedOrTheActiveTab) {
  const TabId first = open(kWelcome);
  const TabId second = open(kLogin);
  // The first tab is closed by id while the second is active, so this also shows that a given
  // "tab" wins over the active one.
  expect_written(call("close_tab", {{"tab", first}}),
                 R"({"closed":)" + std::to_string(first) + "}");
  EXPECT_EQ(tab_ids(), std::vector<TabId>{second});
  expect_written(call("close_tab"), R"({"closed":)" + std::to_string(second) + "}");
  EXPECT_TRUE(tab_ids().empty());
  // Without any tab a blank one is opened and closed again.
  const Result<Json> r = call("close_tab");
  ASSERT_TRUE(r.ok()) << r.error().message;
  // Ids keep counting up and are not reused after a close: if the two tabs were 1 and 2, the blank
  // one is 3.
  EXPECT_EQ(r->at("closed"), second + 1);
  EXPECT_TRUE(tab_ids().empty());
}

TEST_F(TabTools, SwitchTabMakesTheTabActive) {
  const TabId first = open(kWelcome);
  open(kLogin);
  expect_written(call("switch_tab", {{"tab", first}}),
                 R"({"active":)" + std::to_string(first) + "}");
  EXPECT_EQ(engine().active_tab(), first);
  // Further tools without "tab" act on it.
  expect_written(call("get_page_title"), R"({"title":"Example Page"})");
}

TEST_F(TabTools, ListTabsWritesEveryTabInTheEnginesOrder) {
  expect_written(call("list_tabs"), R"({"tabs":[]})");
  EXPECT_TRUE(tab_ids().empty());  // listing opens nothing
  const TabId a = open(kWelcome);
  const TabId b = open(kLogin);
  const Result<Json> r = call("list_tabs");
  ASSERT_TRUE(r.ok()) << r.error().message;
  Json expected = Json::array();
  // The expected list is built from the engine's own listing, because its order need not be the
  // order of opening. The loop further down looks tabs up by id for the same reason.
  for (const TabInfo& info : engine().list_tabs()) expected.push_back(info.serialize_value());
  EXPECT_EQ(r->at("tabs"), expected);
  ASSERT_EQ(expected.size(), 2u);
  for (const Json& tab : r->at("tabs")) {
    const TabId id = tab["id"].get<TabId>();
    EXPECT_TRUE(id == a || id == b);
    EXPECT_EQ(tab["title"], id == a ? "Example Page" : "Login");
    // The key is left out of list entries when there is no target id, whereas get_active_tab
    // writes it as null.
    EXPECT_FALSE(tab.contains("target_id"));
  }
}

TEST_F(TabTools, GetActiveTabDescribesTheActiveTab) {
  open(kWelcome);
  const TabId login = open(kLogin);
  // No tab 99 exists, so reading the parameter would turn this call into a not-found error.
  expect_written(call("get_active_tab", {{"tab", 99}}),  // "tab" is not read
                 R"({"tab":)" + std::to_string(login) +
                     R"(,"target_id":null,"title":"Login","url":"https://example.com/login"})");
}

TEST_F(TabTools, GetActiveTabOpensABlankTabWhenThereIsNone) {
  const Result<Json> r = call("get_active_tab");
  ASSERT_TRUE(r.ok()) << r.error().message;
  // One tab in total shows that the blank tab was opened once and, unlike in close_tab, left open.
  ASSERT_EQ(tab_ids().size(), 1u);
  EXPECT_EQ(r->at("tab"), tab_ids()[0]);
  EXPECT_EQ(r->at("url"), "about:blank");
  EXPECT_EQ(r->at("target_id"), nullptr);
  EXPECT_EQ(engine().active_tab(), tab_ids()[0]);
}

TEST_F(TabTools, FindTabAppliesEveryGivenFilter) {
  std::vector<TabInfo> tabs(3);
  // The tabs overlap on purpose: "login" is in the first and third addresses and "Search" in the
  // second and third titles, so only the third satisfies both.
  const char* const fields[][2] = {{"https://a.test/login", "Login"},
                                   {"https://b.test/search", "Search"},
                                   {"https://b.test/login", "Search again"}};
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    // Ids start at 1, so the found column below is the position in the list plus one.
    tabs[i].id = static_cast<TabId>(i + 1);
    tabs[i].url = fields[i][0];
    tabs[i].title = fields[i][1];
  }
  using Opt = std::optional<std::string>;
  struct Row {
    Opt url;
    Opt title;
    std::optional<TabId> found;
  };
  // A missing filter and an empty one both match every tab, which yields the first. "b.test" fits
  // tabs 2 and 3, and the earlier one wins.
  const Row rows[] = {
      {std::nullopt, std::nullopt, 1},
      {Opt(""), Opt(""), 1},
      {Opt("b.test"), std::nullopt, 2},
      {std::nullopt, Opt("Search"), 2},
      {Opt("login"), Opt("Search"), 3},             // both must hold
      {std::nullopt, Opt("search"), std::nullopt},  // case counts
      {Opt("c.test"), std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url.value_or("-") + " / " + row.title.value_or("-"));
    const std::optional<TabInfo> found = tabs::find_tab(tabs, row.url, row.title);
    // Stopping here on a mismatch keeps the dereference of row.found below valid.
    ASSERT_EQ(found.has_value(), row.found.has_value());
    if (found) {
      EXPECT_EQ(found->id, *row.found);
    }
  }
}

TEST_F(TabTools, GetTabAnswersTheFirstMatchingTab) {
  // With no tabs open the tool reports an error and does not open a blank tab as get_active_tab
  // does.
  expect_failure(call("get_tab"), ErrorKind::TabNotFound, "no tab matches the given criteria");
  open(kWelcome);
  const TabId login = open(kLogin);
  const Result<Json> r = call("get_tab", {{"title_contains", "Log"}});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->at("tab")["id"], login);
  EXPECT_EQ(r->at("tab")["url"], kLogin);
  // Neither filter, or an empty one: the first listed tab.
  const Json first = engine().inner().list_tabs()[0].serialize_value();
  expect_written(call("get_tab"), json::write(Json({{"tab", first}})));
  expect_written(call("get_tab", {{"title_contains", ""}}), json::write(Json({{"tab", first}})));
  // Each filter matches one of the open tabs, but no single tab matches both, so the call must
  // fail.
  expect_failure(call("get_tab", {{"url_contains", "login"}, {"title_contains", "Example"}}),
                 ErrorKind::TabNotFound, "no tab matches the given criteria");
}

TEST_F(TabTools, DuplicateTabOpensTheActiveTabsUrl) {
  const TabId source = open(kLogin);
  const Result<Json> r = call("duplicate_tab");
  ASSERT_TRUE(r.ok()) << r.error().message;
  const TabId copy = r->at("tab").get<TabId>();
  // A new id together with the same address shows that a second tab was made and the source was
  // not simply returned.
  EXPECT_NE(copy, source);
  EXPECT_EQ(r->at("url"), kLogin);
  EXPECT_EQ(engine().active_tab(), copy);
  EXPECT_EQ(engine().url(copy).value(), kLogin);
  // The plain opening writes no "open" entry.
  ASSERT_EQ(kernel().audit().size(), 1u);
}

TEST_F(TabTools, DuplicateTabOpensTheEmptyUrlWhenTheSnapshotFails) {
  open(kLogin);
  // The source address is taken from a page snapshot. When that fails, the tool still succeeds and
  // opens a tab with an empty address.
  engine().snapshot_error = err(ErrorKind::Snapshot, "page busy");
  const Result<Json> r = call("duplicate_tab");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->at("url"), "");
  EXPECT_EQ(engine().url(r->at("tab").get<TabId>()).value(), "");
}

TEST_F(TabTools, CloseOtherTabsKeepsOnlyTheActiveTab) {
  // A single active tab: nothing to close.
  const TabId keep = open(kWelcome);
  expect_written(call("close_other_tabs"), R"({"closed":0})");
  open_inactive(kLogin);
  open_inactive(kSearch);
  // Both extra tabs were opened without becoming active, so the first tab is still the one to
  // keep.
  expect_written(call("close_other_tabs"), R"({"closed":2})");
  EXPECT_EQ(tab_ids(), std::vector<TabId>{keep});
}

TEST_F(TabTools, CloseOtherTabsWithoutAnActiveTabClosesAll) {
  open_inactive(kWelcome);
  open_inactive(kLogin);
  open_inactive(kSearch);
  // This precondition gives the count its meaning: had one of the three become active, it would be
  // kept and the answer would be 2.
  ASSERT_FALSE(engine().active_tab().has_value());
  expect_written(call("close_other_tabs"), R"({"closed":3})");
  EXPECT_TRUE(tab_ids().empty());
}

TEST_F(TabTools, CloseOtherTabsStopsAtTheFirstFailingClose) {
  open_inactive(kWelcome);
  open_inactive(kLogin);
  open_inactive(kSearch);
  // The order is read before anything closes, because the tool works through this listing.
  // Refusing the middle tab leaves one before it and one after it, so the test can tell stopping
  // from skipping.
  const std::vector<TabInfo> order = engine().list_tabs();
  engine().refuse_close = order[1].id;
  expect_failure(call("close_other_tabs"), ErrorKind::Internal, "close refused");
  // The tab before the failure is closed, the failing one and the rest stay.
  EXPECT_EQ(tab_ids().size(), 2u);
  // A closed tab no longer has an address, so a failed lookup on the inner engine proves that it
  // is gone.
  EXPECT_FALSE(engine().inner().url(order[0].id).ok());
  EXPECT_TRUE(engine().inner().url(order[1].id).ok());
  EXPECT_TRUE(engine().inner().url(order[2].id).ok());
}

TEST_F(TabTools, ParameterAndEngineErrors) {
  struct Row {
    const char* tool;
    const char* params;
    ErrorKind kind;
    const char* message;
  };
  // A missing parameter, an explicit null and a wrong type each have their own message. The id 42
  // is a valid number with no tab behind it and gives TabNotFound, while -1 does not fit an
  // unsigned id and is rejected as a parameter.
  const Row rows[] = {
      {"new_tab", R"({})", ErrorKind::InvalidArgument, "missing required param 'url'"},
      {"new_tab", R"({"url": null})", ErrorKind::InvalidArgument,
       "param 'url': invalid type: null, expected a string"},
      {"new_window", R"({})", ErrorKind::InvalidArgument, "missing required param 'url'"},
      {"new_window", R"({"url": ["x"]})", ErrorKind::InvalidArgument,
       "param 'url': invalid type: sequence, expected a string"},
      {"switch_tab", R"({})", ErrorKind::InvalidArgument, "missing required param 'tab'"},
      {"switch_tab", R"({"tab": null})", ErrorKind::InvalidArgument,
       "param 'tab': invalid type: null, expected u32"},
      {"switch_tab", R"({"tab": "3"})", ErrorKind::InvalidArgument,
       "param 'tab': invalid type: string \"3\", expected u32"},
      {"switch_tab", R"({"tab": 42})", ErrorKind::TabNotFound, "tab TabId(42) not found"},
      {"close_tab", R"({"tab": 42})", ErrorKind::TabNotFound, "tab TabId(42) not found"},
      {"close_tab", R"({"tab": -1})", ErrorKind::InvalidArgument,
       "param 'tab': invalid value: integer `-1`, expected u32"},
      {"get_tab", R"({"url_contains": 5})", ErrorKind::InvalidArgument,
       "param 'url_contains': invalid type: integer `5`, expected a string"},
      {"get_tab", R"({"title_contains": true})", ErrorKind::InvalidArgument,
       "param 'title_contains': invalid type: boolean `true`, expected a string"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    // Parameters are passed as JSON text, so the table can hold null, arrays and negative numbers
    // side by side.
    expect_failure(call_text(row.tool, row.params), row.kind, row.message);
  }
  // None of them opened a tab.
  EXPECT_TRUE(tab_ids().empty());
}

}  // namespace
}  // namespace quillet
