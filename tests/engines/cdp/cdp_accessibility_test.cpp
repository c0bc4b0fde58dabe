// The reading of the browser's accessibility tree into compact records (no
// browser needed): which nodes are kept, and where their states are found.
#include "engines/cdp/cdp_accessibility.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

Json tree_of(const char* nodes) {
  // Puts the node list into the envelope of a browser reply, with the list under result.nodes. The
  // argument is pasted in as raw JSON text, so it has to be a valid value by itself.
  return accessibility::tree_from_reply(
      Json::parse(std::string(R"({"id":3,"result":{"nodes":)") + nodes + "}}"));
}

TEST(AccessibilityTree, KeepsTheMeaningfulNodesInOrder) {
  // The trees are written as JSON text and parsed before comparing, so spacing in the table does
  // not matter.
  struct Case {
    const char* name;
    const char* nodes;
    const char* tree;
  };
  // Each kept node becomes a record with the same five members, and whatever the node lacks reads
  // as an empty text or empty props. An ignored member drops the node when it is the boolean true;
  // the text "yes" does not. Role names are compared with case, so generic goes and Generic stays.
  // An unreadable role is not a reason to drop a node: even the bare number 5 gives an empty
  // record, which makes three in the last row.
  const Case cases[] = {
      {"five facts of a node",
       R"([{"role":{"type":"role","value":"textbox"},"name":{"type":"computedString","value":"Name"},
           "value":{"type":"string","value":"Ada"},"description":{"type":"computedString","value":"Your name"}}])",
       R"([{"description":"Your name","name":"Name","props":{},"role":"textbox","value":"Ada"}])"},
      {"ignored nodes go, whatever their role",
       R"([{"ignored":true,"role":{"value":"button"}},{"ignored":false,"role":{"value":"link"}},
           {"ignored":"yes","role":{"value":"img"}}])",
       R"([{"description":"","name":"","props":{},"role":"link","value":""},
           {"description":"","name":"","props":{},"role":"img","value":""}])"},
      {"roles without meaning go; a capitalised one stays",
       R"([{"role":{"value":"none"}},{"role":{"value":"presentation"}},{"role":{"value":"generic"}},
           {"role":{"value":"Generic"}}])",
       R"([{"description":"","name":"","props":{},"role":"Generic","value":""}])"},
      {"a line of a text's layout goes; its text stays",
       R"([{"role":{"value":"StaticText"},"name":{"value":"Hello"}},
           {"role":{"value":"InlineTextBox"},"name":{"value":"Hello"}}])",
       R"([{"description":"","name":"Hello","props":{},"role":"StaticText","value":""}])"},
      {"members of other types read as empty texts",
       R"([{"role":{"value":7},"name":"plain","value":{"value":null}},{"role":"button","name":{"value":["x"]}}, 5])",
       R"([{"description":"","name":"","props":{},"role":"","value":""},
           {"description":"","name":"","props":{},"role":"","value":""},
           {"description":"","name":"","props":{},"role":"","value":""}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json tree = tree_of(c.nodes);
    EXPECT_EQ(tree.at("tree"), Json::parse(c.tree));
    // The count is that of the records kept, not of the nodes in the reply.
    EXPECT_EQ(tree.at("count"), tree.at("tree").size());
  }
}

TEST(AccessibilityTree, StatesComeFromThePropertiesListOrTheNodesOwnMembers) {
  struct Case {
    const char* name;
    const char* node;
    const char* props;
  };
  // Six states are copied into props: checked, disabled, expanded, level, pressed and selected.
  // Others, such as focusable and invalid, are left out. A value keeps its type, so "mixed" stays
  // a text, 2 a number, and a null is still copied because the value is there. For pressed, the
  // node's own member gives true although the list says false; when that member has no value
  // inside it, the list's "false" is used.
  const Case cases[] = {
      {"as the browser reports them: a list of named properties",
       R"({"role":{"value":"checkbox"},"properties":[
           {"name":"focusable","value":{"type":"booleanOrUndefined","value":true}},
           {"name":"checked","value":{"type":"tristate","value":"mixed"}},
           {"name":"disabled","value":{"type":"boolean","value":true}},
           {"name":"invalid","value":{"type":"token","value":"false"}}]})",
       R"({"checked":"mixed","disabled":true})"},
      {"all six, values copied as they are",
       R"({"role":{"value":"row"},"properties":[{"name":"level","value":{"type":"integer","value":2}},
           {"name":"expanded","value":{"value":false}},{"name":"selected","value":{"value":{"odd":[1]}}},
           {"name":"pressed","value":{"value":null}},{"name":"checked","value":{"value":"true"}},
           {"name":"disabled","value":{"value":false}}]})",
       R"({"checked":"true","disabled":false,"expanded":false,"level":2,"pressed":null,"selected":{"odd":[1]}})"},
      {"a member named like the state, and it wins over the list",
       R"({"role":{"value":"button"},"pressed":{"value":true},"properties":[{"name":"pressed","value":{"value":false}}]})",
       R"({"pressed":true})"},
      {"a member without a value leaves the list's",
       R"({"role":{"value":"button"},"pressed":{"type":"tristate"},"properties":[{"name":"pressed","value":{"value":"false"}}]})",
       R"({"pressed":"false"})"},
      {"entries without a value, of other shapes, or not in the list of six are left out",
       R"({"role":{"value":"option"},"properties":[{"name":"selected"},{"name":"checked","value":true},
           {"value":{"value":1}},"level",{"name":"focused","value":{"value":true}}]})",
       R"({})"},
      {"a properties member that is no list",
       R"({"role":{"value":"option"},"properties":{"name":"selected"}})", R"({})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table holds one node per row, and the brackets make it the list that tree_of needs.
    const Json tree = tree_of((std::string("[") + c.node + "]").c_str());
    // Stops here if the node was dropped, because the next line reads the first record.
    ASSERT_EQ(tree.at("count"), 1u);
    EXPECT_EQ(tree.at("tree")[0].at("props"), Json::parse(c.props));
  }
}

TEST(AccessibilityTree, ValuesReadAsText) {
  struct Case {
    const char* name;
    const char* node;
    const char* value;
  };
  // The record's value is a text even where the browser reports a number: 51 becomes "51" with no
  // decimal part, and 0.25 stays "0.25". A valuetext property replaces the number if it is a text
  // that is not empty, so 3 becomes "3 stars"; otherwise the number is used. A boolean value reads
  // as empty and not as "true".
  const Case cases[] = {
      {"a text", R"({"value":{"type":"string","value":"Ada"}})", "Ada"},
      {"a whole number, as range widgets report it", R"({"value":{"type":"number","value":51}})",
       "51"},
      {"a fraction", R"({"value":{"type":"number","value":0.25}})", "0.25"},
      {"a negative number", R"({"value":{"type":"number","value":-3}})", "-3"},
      {"the text given for the number comes first",
       R"({"value":{"type":"number","value":3},"properties":[
           {"name":"valuemin","value":{"type":"number","value":0}},
           {"name":"valuetext","value":{"type":"string","value":"3 stars"}}]})",
       "3 stars"},
      {"an empty text for it leaves the number",
       R"({"value":{"type":"number","value":3},"properties":[
           {"name":"valuetext","value":{"type":"string","value":""}}]})",
       "3"},
      {"a text for it that is no text leaves the number",
       R"({"value":{"type":"number","value":3},"properties":[
           {"name":"valuetext","value":{"type":"number","value":4}}]})",
       "3"},
      {"values of other types read as empty", R"({"value":{"type":"boolean","value":true}})", ""},
      {"a value member that is no object", R"({"value":12})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json tree = tree_of((std::string("[") + c.node + "]").c_str());
    ASSERT_EQ(tree.at("count"), 1u);
    EXPECT_EQ(tree.at("tree")[0].at("value"), std::string(c.value));
    // The valuetext and valuemin properties serve the value at most and must not appear among the
    // states.
    EXPECT_EQ(tree.at("tree")[0].at("props"), Json::object());
  }
}

// The browser lists the tree a level at a time; a reader meets each node
// after its parent and before the parent's next child.
TEST(AccessibilityTree, ListsTheNodesInReadingOrder) {
  // Joins the roles in listed order with a space after each, which is why the expected texts end
  // in a space. In the first tree the reply has button before link1, but the walk goes down from
  // main through list to both links before it reaches footer. In the second, b's link back to a is
  // skipped since a is already listed. Then d, which names no parent, comes before c, although c
  // stands earlier in the reply.
  const auto roles = [](const char* nodes) {
    const Json tree = tree_of(nodes);
    std::string out;
    for (const Json& record : tree.at("tree")) out += record.at("role").get<std::string>() + " ";
    return out;
  };
  // main holds a list of two links; the footer's button comes after them.
  EXPECT_EQ(roles(R"([{"nodeId":"1","role":{"value":"page"},"childIds":["2","3"]},
      {"nodeId":"2","parentId":"1","role":{"value":"main"},"childIds":["4"]},
      {"nodeId":"3","parentId":"1","role":{"value":"footer"},"childIds":["7"]},
      {"nodeId":"4","parentId":"2","role":{"value":"list"},"childIds":["5","6"]},
      {"nodeId":"7","parentId":"3","role":{"value":"button"}},
      {"nodeId":"5","parentId":"4","role":{"value":"link1"}},
      {"nodeId":"6","parentId":"4","role":{"value":"link2"}}])"),
            "page main list link1 link2 footer button ");
  // Links that loop, name nodes not there or are no texts: every node is
  // listed once, those its parent's links miss (c) after the others.
  EXPECT_EQ(roles(R"([{"nodeId":"1","role":{"value":"a"},"childIds":["2","9",5,"1"]},
      {"nodeId":"2","parentId":"1","role":{"value":"b"},"childIds":["1"]},
      {"nodeId":"3","parentId":"2","role":{"value":"c"}},
      {"role":{"value":"d"}}])"),
            "a b d c ");
}

TEST(AccessibilityTree, AReplyWithoutANodeListIsAnEmptyTree) {
  // The rows take the list away step by step: no result, no nodes, nodes of two wrong types, and
  // an empty list. None is an error, so a caller gets the same two members in each case.
  for (const char* reply :
       {R"({"id":1})", R"({"id":1,"result":{}})", R"({"id":1,"result":{"nodes":{}}})",
        R"({"id":1,"result":{"nodes":"x"}})", R"({"id":1,"result":{"nodes":[]}})"}) {
    SCOPED_TRACE(reply);
    // Compares the dumped text, so the count must be present as 0 and the tree as an empty list,
    // not null.
    EXPECT_EQ(accessibility::tree_from_reply(Json::parse(reply)).dump(),
              R"({"count":0,"tree":[]})");
  }
}

}  // namespace
}  // namespace quillet
