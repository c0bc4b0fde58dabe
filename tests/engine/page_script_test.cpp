#include "engine/page_script.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

TEST(PageScriptFill, ReplacesNamedPlaceholdersOnly) {
  struct Case {
    const char* script;
    std::string expected;
  } cases[] = {
      {"f(__LETTER__, __VALUE__)", "f(\"a\", 3)"},
      {"__LETTER____LETTER__", "\"a\"\"a\""},
      // Other double underscores are the page's own names.
      {"window.__zqFind(__LETTER__)", "window.__zqFind(\"a\")"},
      {"__OTHER__ __LETTER", "__OTHER__ __LETTER"},
      {"x__", "x__"},
      {"__", "__"},
      {"", ""},
      // An inserted text that looks like a placeholder stays as inserted.
      {"[__TRAP__, __VALUE__]", "[\"__VALUE__\", 3]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        scripts::fill(c.script, {{"LETTER", "\"a\""}, {"VALUE", "3"}, {"TRAP", "\"__VALUE__\""}}),
        c.expected)
        << c.script;
  }
}

// The fill once private to the extraction tools, in the shared syntax.
TEST(PageScriptFill, ReplacesMarkersInOnePass) {
  EXPECT_EQ(scripts::fill("f(__A__, __B__)", {{"A", "__B__"}, {"B", "b"}}), "f(__B__, b)");
  EXPECT_EQ(scripts::fill("__A____A__ __C__ __ __", {{"A", "x"}}), "xx __C__ __ __");
  EXPECT_EQ(scripts::fill("", {{"A", "x"}}), "");
}

}  // namespace
}  // namespace quillet
