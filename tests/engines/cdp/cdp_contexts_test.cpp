// Browser contexts of the DevTools engine against a real headless browser:
// the numbers they are known by, adoption of a context made elsewhere, tabs
// opened in them, their own cookies, and disposal taking their tabs along.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cdp/client.h"
#include "engines/cdp/page_fixture.h"

namespace quillet::testing {
namespace {

class CdpContexts : public PageTest {
 protected:
  // A second connection of our own to the same browser, to see what the
  // engine's answers cannot show.
  std::unique_ptr<CdpClient> outside() {
    auto client = CdpClient::connect(*engine_->devtools_endpoint(), 5000);
    EXPECT_TRUE(client.ok()) << client.error().display();
    return client.ok() ? std::move(client).value() : nullptr;
  }

  // The DevTools context each page target of the browser is in.
  std::map<std::string, std::string> contexts_of_targets(CdpClient& client) {
    std::map<std::string, std::string> out;
    auto targets = client.call(std::nullopt, "Target.getTargets", Json::object());
    EXPECT_TRUE(targets.ok());
    if (!targets.ok()) return out;
    for (const Json& info : (*targets)["result"]["targetInfos"]) {
      if (info.value("type", "") == "page")
        out[info.value("targetId", "")] = info.value("browserContextId", "");
    }
    return out;
  }

  std::string target_of(TabId tab) {
    for (const TabInfo& info : engine_->list_tabs()) {
      if (info.id == tab) return info.target_id.value_or("");
    }
    return "";
  }

  std::string served(const std::string& path) {
    server_.put(path, "<title>" + path + "</title>");
    return server_.url(path);
  }

  std::vector<std::string> cookie_names(TabId tab) {
    std::vector<std::string> names;
    auto cookies = engine_->get_cookies(tab, std::nullopt);
    EXPECT_TRUE(cookies.ok());
    for (const Cookie& c : *cookies) names.push_back(c.name);
    std::sort(names.begin(), names.end());
    return names;
  }
};

Cookie cookie(const std::string& name) {
  Cookie c;
  c.name = name;
  c.value = "1";
  c.domain = "127.0.0.1";
  c.path = "/";
  return c;
}

TEST_F(CdpContexts, EachContextIsKnownByOneNumber) {
  auto created = engine_->create_browser_context();
  ASSERT_TRUE(created.ok()) << created.error().display();
  const auto devtools_id = engine_->browser_context_devtools_id(*created);
  ASSERT_TRUE(devtools_id && !devtools_id->empty());
  EXPECT_EQ(engine_->adopt_browser_context(*devtools_id).value(), *created);

  // A context another client made is adopted under a new number, once.
  auto client = outside();
  ASSERT_NE(client, nullptr);
  auto made = client->call(std::nullopt, "Target.createBrowserContext", Json::object());
  ASSERT_TRUE(made.ok());
  const std::string theirs = (*made)["result"]["browserContextId"].get<std::string>();
  auto adopted = engine_->adopt_browser_context(theirs);
  ASSERT_TRUE(adopted.ok()) << adopted.error().display();
  EXPECT_NE(*adopted, *created);
  EXPECT_EQ(engine_->adopt_browser_context(theirs).value(), *adopted);
  EXPECT_EQ(engine_->browser_context_devtools_id(*adopted), theirs);

  const std::vector<std::pair<std::string, EngineError>> refused = {
      {"", EngineError(ErrorKind::InvalidArgument, "empty browserContextId")},
      {"0123456789ABCDEF", EngineError(ErrorKind::InvalidArgument,
                                       "browser context '0123456789ABCDEF' no longer exists")},
  };
  for (const auto& [id, error] : refused)
    EXPECT_EQ(engine_->adopt_browser_context(id).error(), error) << id;
  EXPECT_EQ(engine_->browser_context_devtools_id(99), std::nullopt);
  EXPECT_EQ(engine_->dispose_browser_context(99).error(),
            EngineError(ErrorKind::InvalidArgument, "context 99 not found"));
}

TEST_F(CdpContexts, TabsOpenInTheirContextAndKeepTheirCookies) {
  auto context = engine_->create_browser_context();
  ASSERT_TRUE(context.ok()) << context.error().display();
  auto inside = engine_->new_tab_in_context(served("/inside"), TabOptions{}, *context);
  ASSERT_TRUE(inside.ok()) << inside.error().display();
  auto plain = engine_->new_tab(served("/plain"), TabOptions{});
  ASSERT_TRUE(plain.ok());
  // A number the engine never handed out opens in the browser's own context.
  auto unknown = engine_->new_tab_in_context(served("/unknown"), TabOptions{}, 42);
  ASSERT_TRUE(unknown.ok()) << unknown.error().display();

  auto client = outside();
  ASSERT_NE(client, nullptr);
  auto where = contexts_of_targets(*client);
  EXPECT_EQ(where[target_of(*inside)], *engine_->browser_context_devtools_id(*context));
  EXPECT_NE(where[target_of(*plain)], where[target_of(*inside)]);
  EXPECT_EQ(where[target_of(*unknown)], where[target_of(*plain)]);

  ASSERT_TRUE(engine_->set_cookie(*inside, cookie("inner")).ok());
  ASSERT_TRUE(engine_->set_cookie(*plain, cookie("outer")).ok());
  EXPECT_EQ(cookie_names(*inside), std::vector<std::string>{"inner"});
  EXPECT_EQ(cookie_names(*plain), std::vector<std::string>{"outer"});
  EXPECT_EQ(cookie_names(*unknown), std::vector<std::string>{"outer"});
}

TEST_F(CdpContexts, DisposingAContextRemovesItsTabsAtOnce) {
  auto context = engine_->create_browser_context();
  ASSERT_TRUE(context.ok()) << context.error().display();
  auto plain = engine_->new_tab(served("/plain"), TabOptions{});
  ASSERT_TRUE(plain.ok());
  auto first = engine_->new_tab_in_context(served("/first"), TabOptions{}, *context);
  auto second =
      engine_->new_tab_in_context(served("/second"), TabOptions{std::nullopt, true}, *context);
  ASSERT_TRUE(first.ok() && second.ok());
  const std::string gone_target = target_of(*first);
  ASSERT_EQ(engine_->active_tab(), second.value());

  ASSERT_TRUE(engine_->dispose_browser_context(*context).ok());
  const auto tabs = engine_->list_tabs();
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].id, *plain);
  EXPECT_EQ(engine_->active_tab(), plain.value()) << "the active tab went with its context";
  EXPECT_EQ(engine_->evaluate(*first, "1").error().kind, ErrorKind::TabNotFound);
  EXPECT_EQ(engine_->browser_context_devtools_id(*context), std::nullopt);
  EXPECT_EQ(engine_->dispose_browser_context(*context).error(),
            EngineError(ErrorKind::InvalidArgument,
                        "context " + std::to_string(*context) + " not found"));

  auto client = outside();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(contexts_of_targets(*client).count(gone_target), 0u)
      << "the browser closed the context's pages";
  // The engine goes on: the plain tab still answers and new contexts get new numbers.
  EXPECT_EQ(engine_->evaluate(*plain, "1+1").value(), Json(2));
  EXPECT_GT(engine_->create_browser_context().value(), *context);
}

}  // namespace
}  // namespace quillet::testing
