/*
 * Checks the in-memory engine's demo pages and the functions that turn their elements into
 * snapshot entries, hit positions, links, images, JSON objects and accessibility nodes. Each test
 * takes the demo pages or a few hand-built elements, passes them straight to one of these
 * functions and compares the result with literal values. Many of those values are positions among
 * the login page's seven elements, so adding, removing or reordering an element there changes the
 * expectations of several tests at once. The tests share no state.
 */
#include "engines/mock/pages.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace quillet::mock {
namespace {

TEST(DemoPages, PageChosenByUrl) {
  struct Case {
    const char* url;
    const char* title;
  };
  // The match ignores case and looks at the whole URL, query included. Where both words occur,
  // login beats search, as in "login?q=search". A URL with none of the known words, even an empty
  // one, gets the example page.
  const Case cases[] = {
      {"https://x.test/LOGIN", "Login"},
      {"https://x.test/?next=login", "Login"},
      {"https://x.test/login?q=search", "Login"},
      {"https://search.test/", "Search"},
      {"https://www.googlE.com/", "Search"},
      {"about:blank", "Example Page"},
      {"", "Example Page"},
      {"https://example.com/logo.png", "Example Page"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_for_url(c.url).title, c.title) << c.url;
  }
}

TEST(DemoPages, DemoLinksLeadToTheWelcomePage) {
  for (const DemoPage& page : {login_page(), search_page(), welcome_page()}) {
    // A demo link whose address contained "login", "search" or "google" would open another page
    // and fail here, so new links must avoid those words.
    for (const auto& [href, text] : link_entries(page.elements)) {
      EXPECT_EQ(page_for_url(href).title, "Example Page") << href;
    }
  }
}

TEST(DemoPages, LoginPageContent) {
  DemoPage page = login_page();
  // The text has six lines for seven elements: the heading, three empty lines, then the button and
  // the link. It is therefore not simply one line per element.
  EXPECT_EQ(page.text, "Sign in\n\n\n\nSubmit\nRegister\n");
  EXPECT_TRUE(page.table.empty());
  ASSERT_EQ(page.elements.size(), 7u);
  const MockElement& select = page.elements[4];
  EXPECT_EQ(select.tag, "select");
  EXPECT_EQ(select.options, (std::vector<std::string>{"free", "pro", "team"}));
  EXPECT_EQ(select.selected, "free");
  // A select keeps its choice in `selected`, and its `value` stays absent rather than empty.
  EXPECT_FALSE(select.value.has_value());
  EXPECT_EQ(page.elements[3].input_type, "checkbox");
  EXPECT_EQ(page.elements[3].width, 20);
}

TEST(DemoPages, BuilderSetsPresentEmptyValueWithInputType) {
  MockElement e =
      MockElement("input").with_attr("a", "1").with_attr("a", "2").with_input_type("text");
  // `value` is optional, and an absent one never equals a string, so this also proves that setting
  // the input type made the value present. Setting attribute "a" twice keeps the later "2".
  EXPECT_EQ(e.value, std::string());
  EXPECT_EQ(e.attrs.at("a"), "2");
  EXPECT_EQ(e.width, 100);
  EXPECT_EQ(e.height, 30);
  EXPECT_TRUE(e.visible);
}

TEST(SnapshotLetters, LoginPageEntries) {
  // The counter is passed by reference and left one past the last letter used: seven entries take
  // 'a' to 'g' and leave 'h'. A caller can go on lettering from there.
  std::uint8_t counter = 'a';
  std::vector<SnapshotElement> entries = snapshot_element(login_page().elements, counter);
  ASSERT_EQ(entries.size(), 7u);
  std::string letters;
  for (const auto& e : entries) letters += e.id_text();
  EXPECT_EQ(letters, "abcdefg");
  EXPECT_EQ(counter, 'h');

  EXPECT_EQ(entries[0].refs, (std::vector<ElementRef>{{ElementRefKind::Snapshot, "a"},
                                                      {ElementRefKind::Text, "Sign in"},
                                                      {ElementRefKind::Xpath, "//h1"}}));
  const SnapshotElement& b = entries[1];
  // An input has no text, so it gets no Text reference, and the Xpath one follows the letter
  // directly.
  EXPECT_EQ(b.refs, (std::vector<ElementRef>{{ElementRefKind::Snapshot, "b"},
                                             {ElementRefKind::Xpath, "//input"}}));
  EXPECT_EQ(b.value, std::string());
  EXPECT_EQ(b.input_type, "text");
  EXPECT_EQ(b.attrs.size(), 2u);
  // `checked` is absent for a text input but present and false for the unticked checkbox, so
  // "cannot be checked" differs from "not checked".
  EXPECT_FALSE(b.checked.has_value());
  EXPECT_EQ(entries[3].checked, false);
  EXPECT_EQ(entries[4].selectable_options, (std::vector<std::string>{"free", "pro", "team"}));
  EXPECT_EQ(entries[4].selected_option, "free");
  EXPECT_FALSE(entries[0].selectable_options.has_value());
  const SnapshotElement& g = entries[6];
  EXPECT_EQ(g.refs, (std::vector<ElementRef>{{ElementRefKind::Snapshot, "g"},
                                             {ElementRefKind::Text, "Register"},
                                             {ElementRefKind::Xpath, "//a"}}));
  EXPECT_EQ(g.href, std::string(kDemoHost) + "/register");
  EXPECT_EQ(g.rect, (Rect{0, 240, 80, 30}));
}

// A hidden element uses up no letter: the button after the hidden paragraph still gets 'a'. Its id
// attribute adds a Css reference between the letter and the Xpath.
TEST(SnapshotLetters, InvisibleSkippedIdRefAndCounterWraps) {
  std::vector<MockElement> elements;
  MockElement hidden("p");
  hidden.visible = false;
  elements.push_back(hidden);
  elements.push_back(MockElement("button").with_attr("id", "go"));
  std::uint8_t counter = 'a';
  auto entries = snapshot_element(elements, counter);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].id, U'a');
  EXPECT_EQ(entries[0].refs, (std::vector<ElementRef>{{ElementRefKind::Snapshot, "a"},
                                                      {ElementRefKind::Css, "#go"},
                                                      {ElementRefKind::Xpath, "//button"}}));

  // 27th entry onward: '{', then wrapping from U+00FF to U+0000.
  std::vector<MockElement> many(200, MockElement("div"));
  // The counter is one byte starting at 97, so entry n has id (97 + n) mod 256: entry 30 gives
  // 127, entry 158 gives 255 and entry 159 gives 0. Ids are thus unique only within a run of 256
  // entries.
  counter = 'a';
  entries = snapshot_element(many, counter);
  EXPECT_EQ(entries[26].id, U'{');
  EXPECT_EQ(entries[30].id, char32_t{0x7F});
  EXPECT_EQ(entries[158].id, char32_t{0xFF});
  EXPECT_EQ(entries[159].id, char32_t{0x00});
}

TEST(HitTest, EdgesIncludedAndPageOrderWins) {
  struct Case {
    DemoPage page;
    double x, y;
    std::vector<std::size_t> expected;
  };
  // The first input reaches to x = 200 and y = 80, and that corner still counts as inside, while x
  // = 201 misses. NaN must hit nothing; a test phrased as "not outside" would let it through,
  // since every ordered comparison with NaN is false.
  const Case cases[] = {
      {login_page(), 10, 55, {1}},
      {login_page(), 200, 80, {1}},
      {login_page(), 201, 55, {}},
      {login_page(), 15, 135, {3}},
      {search_page(), 320, 10, {1}},
      {login_page(), std::numeric_limits<double>::quiet_NaN(), 55, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(element_at(c.page.elements, c.x, c.y), c.expected) << c.x << "," << c.y;
  }
  // Shared edge: both elements hold the point, the earlier comes first.
  EXPECT_EQ(element_at(login_page().elements, 0, 40), (std::vector<std::size_t>{0}));
  // Both boxes have the default height of 30, so moving the second to y = 30 makes the first end
  // where the second begins.
  std::vector<MockElement> two{MockElement("a"), MockElement("b")};
  two[1].y = 30;
  EXPECT_EQ(element_at(two, 5, 30), (std::vector<std::size_t>{0, 1}));
}

TEST(Extraction, LinksAndImages) {
  auto links = link_entries(search_page().elements);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0], std::make_pair(std::string(kDemoHost) + "/r1", std::string("Result 1")));
  EXPECT_EQ(links[2].second, "Result 3");
  EXPECT_EQ(link_entries(welcome_page().elements).size(), 1u);
  EXPECT_EQ(link_entries(login_page().elements).size(), 1u);
  // A link without an href is dropped, whereas an image without attributes is still listed, with
  // empty strings.
  EXPECT_TRUE(link_entries({MockElement("a")}).empty());

  auto images = image_entry(welcome_page().elements);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0], (Image{std::string(kDemoHost) + "/logo.png", "logo", {}, {}}));
  EXPECT_TRUE(image_entry(login_page().elements).empty());
  EXPECT_EQ(image_entry({MockElement("img")})[0], (Image{"", "", {}, {}}));
}

TEST(XpathTextMatch, ByExactTag) {
  // The condition tests whether a match is present, not whether its text is empty, so the login
  // page's three inputs each add "" to the list.
  auto collect = [](const DemoPage& page, std::string_view name) {
    std::vector<Json> out;
    for (const auto& e : page.elements) {
      if (auto v = xpath_text_match(name, e)) out.push_back(*v);
    }
    return out;
  };
  EXPECT_EQ(collect(search_page(), "a"), (std::vector<Json>{"Result 1", "Result 2", "Result 3"}));
  EXPECT_EQ(collect(login_page(), "input"), (std::vector<Json>{"", "", ""}));
  EXPECT_TRUE(collect(search_page(), "A").empty());
}

TEST(AttributeTest, Filters) {
  struct Case {
    const char* filter;
    std::vector<std::size_t> passing;  // positions on the login page
  };
  // An empty filter passes everything. Otherwise leading @ signs are removed, anything from "=" on
  // is ignored, and the rest must be the exact name of an attribute, case included.
  // "name=anything" therefore passes elements 1 to 3 whatever their names hold.
  const Case cases[] = {
      {"", {0, 1, 2, 3, 4, 5, 6}},
      {"@name", {1, 2, 3}},
      {"name=anything", {1, 2, 3}},
      {"@@name", {1, 2, 3}},
      {"placeholder", {1, 2}},
      {"@", {}},
      {"id", {}},
      {"NAME", {}},
  };
  auto elements = login_page().elements;
  for (const Case& c : cases) {
    std::vector<std::size_t> passing;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (attribute_test(c.filter, elements[i])) passing.push_back(i);
    }
    EXPECT_EQ(passing, c.passing) << c.filter;
  }
  // After stripping, "@=v" asks for an attribute with an empty name, which is a real lookup and
  // not the pass-all case of an empty filter.
  MockElement empty_name("div");
  empty_name.attrs[""] = "x";
  EXPECT_TRUE(attribute_test("@=v", empty_name));
}

TEST(ElementJson, KeysPresentOnlyWhenSet) {
  // The input's empty value is kept because it is set, while its missing text yields no key at
  // all.
  EXPECT_EQ(element_json("input", "", welcome_page().elements),
            (std::vector<Json>{Json{{"tag", "input"}, {"value", ""}}}));
  EXPECT_EQ(element_json("img", "", welcome_page().elements),
            (std::vector<Json>{Json{
                {"alt", "logo"}, {"src", std::string(kDemoHost) + "/logo.png"}, {"tag", "img"}}}));
  EXPECT_EQ(
      element_json("a", "", login_page().elements),
      (std::vector<Json>{Json{
          {"href", std::string(kDemoHost) + "/register"}, {"tag", "a"}, {"text", "Register"}}}));
  EXPECT_TRUE(element_json("INPUT", "", login_page().elements).empty());
  EXPECT_EQ(element_json("input", "@placeholder", login_page().elements).size(), 2u);
}

TEST(AxNodes, RolesAndProps) {
  auto nodes = ax_node(login_page().elements);
  std::vector<std::string> roles;
  for (const Json& n : nodes) roles.push_back(n["role"]);
  EXPECT_EQ(roles, (std::vector<std::string>{"heading", "textbox", "textbox", "checkbox",
                                             "combobox", "button", "link"}));
  // Both props keys are there in either case, with null for the one that does not apply, so
  // readers can index them without checking.
  EXPECT_EQ(nodes[3]["props"], (Json{{"checked", false}, {"selected", nullptr}}));
  EXPECT_EQ(nodes[4]["props"], (Json{{"checked", nullptr}, {"selected", "free"}}));
  EXPECT_EQ(nodes[0]["name"], "Sign in");
  EXPECT_EQ(nodes[0]["value"], "");
  EXPECT_EQ(ax_node(welcome_page().elements)[1]["role"], "p");

  struct Case {
    MockElement element;
    const char* role;
  };
  // An explicit role wins over the one derived from the tag, so the link becomes "tab". An input
  // without a type counts as a textbox, and a tag with no mapping, such as h4, is its own role.
  const Case cases[] = {
      {MockElement("h3"), "heading"},
      {MockElement("h4"), "h4"},
      {MockElement("textarea"), "textbox"},
      {MockElement("input").with_input_type("radio"), "radio"},
      {MockElement("input"), "textbox"},
      {MockElement("a").with_role("tab"), "tab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ax_node({c.element})[0]["role"], c.role) << c.element.tag;
  }
  MockElement hidden("a");
  hidden.visible = false;
  EXPECT_TRUE(ax_node({hidden}).empty());
}

}  // namespace
}  // namespace quillet::mock
