/*
 * Checks what the mock engine reports about a page without changing it: snapshots, text, HTML,
 * links, images, tables, XPath, the accessibility tree and script evaluation. The tab's URL picks
 * one of a few built-in pages, so a test opens a URL and compares the answers with that page's
 * known elements. The same elements feed the different reads, which is why the counts agree from
 * test to test. A viewport change and a field fill are made along the way to show which answers
 * follow them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/mock/mock_engine.h"

namespace quillet {
namespace {

class MockReadsTest : public ::testing::Test {
 protected:
  TabId open(const std::string& url) { return *engine.new_tab(url, {}); }
  MockEngine engine;
};

TEST_F(MockReadsTest, SnapshotOfEachPage) {
  struct Case {
    const char* url;
    std::size_t count;
  };
  // The counts take in non-clickable elements as well: login's 7 are a heading, three inputs, a
  // select, a button and a link, the same seven that the HTML test spells out.
  const Case cases[] = {
      {"https://a.test/login", 7}, {"https://a.test/search", 5}, {"about:blank", 6}};
  for (const Case& c : cases) {
    TabId id = open(c.url);
    auto snap = engine.snapshot(id);
    ASSERT_TRUE(snap.ok());
    EXPECT_EQ(snap->url, c.url);
    EXPECT_EQ(snap->interactive.size(), c.count);
    EXPECT_TRUE(snap->frames.empty());
    EXPECT_EQ(snap->meta.total, c.count);
    EXPECT_FALSE(snap->meta.truncated);
    EXPECT_FALSE(snap->meta.stale);
    EXPECT_EQ(snap->meta.scroll_y, 0u);
    EXPECT_EQ(snap->meta.viewport_h, 600u);
    EXPECT_EQ(snap->meta.scroll_h, 600u);
    // Separates milliseconds from seconds: a clock in seconds would give a number a thousand times
    // smaller.
    EXPECT_GT(snap->timestamp_ms, 1'600'000'000'000u);
    // A second snapshot hands out the same letters.
    auto again = engine.snapshot(id);
    // The ids are code points counted up from 'a' in page order. Numbering starts over with each
    // snapshot, so login gives a to g both times and a letter keeps meaning the same element.
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(again->interactive[i].id, U'a' + i);
  }
  TabId id = open("about:blank");
  ASSERT_TRUE(engine.set_viewport(id, Viewport{800, 700, 1}).ok());
  auto snap = engine.snapshot(id);
  EXPECT_EQ(snap->meta.viewport_h, 700u);
  // The page's height follows the viewport's, so the mock page is exactly one screen high.
  EXPECT_EQ(snap->meta.scroll_h, 700u);
}

TEST_F(MockReadsTest, PageText) {
  TabId id = open("https://a.test/login");
  EXPECT_EQ(*engine.page_text(id), "Sign in\n\n\n\nSubmit\nRegister\n Sign in Submit Register");
  // "b" is the second element, the field after the heading. No snapshot was taken for this tab, so
  // the letter resolves without one. The typed value then appears in the second run of the text,
  // while the first run, separated by newlines, stays as it was.
  ASSERT_TRUE(engine.fill(id, ElementRef{ElementRefKind::Snapshot, "b"}, "bob").ok());
  EXPECT_EQ(*engine.page_text(id), "Sign in\n\n\n\nSubmit\nRegister\n Sign in bob Submit Register");
}

TEST_F(MockReadsTest, PageHtml) {
  TabId id = open("https://a.test/login");
  const std::string host(mock::kDemoHost);
  // Compared whole, so attributes with nothing in them count too: the checkbox still has its value
  // and placeholder.
  EXPECT_EQ(*engine.page_html(id),
            "<!doctype html><html><head><title>Login</title></head><body>"
            "<h1>Sign in</h1>"
            "<input type=\"text\" value=\"\" placeholder=\"Username\"/>"
            "<input type=\"password\" value=\"\" placeholder=\"Password\"/>"
            "<input type=\"checkbox\" value=\"\" placeholder=\"\"/>"
            "<select></select>"
            "<button>Submit</button>"
            "<a href=\"" +
                host +
                "/register\">Register</a>"
                "</body></html>");
  TabId welcome = open("about:blank");
  std::string html = *engine.page_html(welcome);
  EXPECT_NE(html.find("<p>This is a demo page rendered by the in-memory engine.</p>"),
            std::string::npos);
  EXPECT_NE(html.find("<img src=\"" + host + "/logo.png\"/>"), std::string::npos);
}

TEST_F(MockReadsTest, Extraction) {
  TabId search = open("https://a.test/search");
  auto links = *engine.extract_links(search);
  ASSERT_EQ(links.size(), 3u);
  // Link targets use the demo host, not the host of the URL that was opened.
  EXPECT_EQ(links[1], (Link{std::string(mock::kDemoHost) + "/r2", "Result 2"}));
  EXPECT_TRUE(engine.extract_images(search)->empty());
  EXPECT_EQ(*engine.extract_table(search),
            (std::vector<std::vector<std::string>>{
                {"rank", "title"}, {"1", "r1"}, {"2", "r2"}, {"3", "r3"}}));

  TabId welcome = open("about:blank");
  auto images = *engine.extract_images(welcome);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].alt, "logo");
  EXPECT_EQ(engine.extract_table(welcome)->size(), 3u);
  // A page without a table gives a successful, empty result, not an error.
  EXPECT_TRUE(engine.extract_table(open("login"))->empty());
}

TEST_F(MockReadsTest, XpathSubset) {
  TabId login = open("https://a.test/login");
  TabId search = open("https://a.test/search");
  struct Case {
    TabId tab;
    const char* expr;
    Json expected;
  };
  // Outer whitespace, Unicode spaces included, and any number of leading slashes are dropped, and
  // what remains is taken as a tag name. Inside count( ) a space is not dropped, so "count( //a)"
  // is 0 although the page has a link. Paths and predicates match no tag and give an empty array.
  const Case cases[] = {
      {login, "count(//button)", 1u},
      {login, "count(//button))", 1u},
      {login, "  count(//input)\n", 3u},
      {login, "count( //a)", 0u},
      {login, "/html/body", Json::array()},
      {search, "//a", Json{"Result 1", "Result 2", "Result 3"}},
      {search, "a", Json{"Result 1", "Result 2", "Result 3"}},
      {search, "///a", Json{"Result 1", "Result 2", "Result 3"}},
      {search, "\u00a0//button\u3000", Json{"Search"}},
      {search, "//a[1]", Json::array()},
      {login, "//input", Json{"", "", ""}},
  };
  for (const Case& c : cases) {
    auto result = engine.evaluate_xpath(c.tab, c.expr);
    // Expressions outside the subset succeed as well, so a caller cannot tell "not supported" from
    // "nothing found".
    ASSERT_TRUE(result.ok()) << c.expr;
    EXPECT_EQ(*result, c.expected) << c.expr;
  }
}

TEST_F(MockReadsTest, AccessibilityTree) {
  TabId id = open("https://a.test/login");
  Json tree = *engine.accessibility_tree(id);
  EXPECT_EQ(tree["count"], 7u);
  ASSERT_EQ(tree["tree"].size(), 7u);
  EXPECT_EQ(tree["tree"][0]["role"], "heading");
  // A match at position 0 means the text starts this way, which fixes the order of the keys: count
  // before tree.
  EXPECT_EQ(json::write(tree).rfind("{\"count\":7,\"tree\":[", 0), 0u);
}

TEST_F(MockReadsTest, EvaluateReadsTheTab) {
  // The capital S still selects the search page, while location.href returns the URL with its
  // letter case kept.
  TabId id = open("https://a.test/Search");
  EXPECT_EQ(*engine.evaluate(id, "document.title"), "Search");
  EXPECT_EQ(*engine.evaluate(id, "location.href"), "https://a.test/Search");
  EXPECT_EQ(*engine.evaluate(id, "window.innerWidth"), 800u);
  Json links = *engine.evaluate(id, "document.querySelectorAll('a')");
  ASSERT_TRUE(links.is_array());
  EXPECT_EQ(links.size(), 3u);
  // A known expression with a call added to it is an Evaluate error, not the title in capitals.
  auto bad = engine.evaluate(id, "document.title.toUpperCase()");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, ErrorKind::Evaluate);
  // Evaluation changes nothing.
  std::uint64_t seq = engine.tab_change_seq(id);
  (void)engine.evaluate(id, "window.scrollTo(0,400)");
  EXPECT_EQ(engine.tab_change_seq(id), seq);
}

}  // namespace
}  // namespace quillet
