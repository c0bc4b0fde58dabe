/*
 * Checks how a Config is built from JSON text: its defaults, the two accepted shapes (an object by
 * key, an array by position), the forms of the rendering mode, and the exact message and position
 * of each refusal. The cases are mostly tables of input and expected outcome, run in a loop
 * through Config::deserialize, whose result holds either a Config or an error. Default
 * expectations come from Config::default_config, so the test that spells out each default value
 * underpins the ones that only compare against it. No state is shared between tests, and they may
 * run in any order.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

// Cuts at the last " at line ", so the same words quoted earlier in a message would survive. A
// message without a position comes back unchanged.
std::string without_position(const std::string& m) {
  auto at = m.rfind(" at line ");
  return at == std::string::npos ? m : m.substr(0, at);
}

TEST(ConfigDefaults, EveryKeyAtItsDefault) {
  Config c = Config::default_config();
  EXPECT_EQ(c.engine, "mock");
  EXPECT_EQ(c.rendering_mode, RenderingMode::Headless);
  EXPECT_EQ(c.profile_name, "default");
  EXPECT_FALSE(c.incognito);
  // Tests presence, not content: an optional holding an empty string would fail here too. One
  // expectation covers the whole group, so a failure does not say which field was set.
  EXPECT_FALSE(c.user_agent || c.proxy || c.cache_path || c.storage_path || c.cdp_url ||
               c.cdp_target_id || c.cdp_target_url_contains || c.browser_context_id || c.locale ||
               c.default_download_path);
  EXPECT_FALSE(c.viewport.has_value());
  EXPECT_FALSE(c.accept_downloads);
  EXPECT_TRUE(c.extra_browser_args.empty());
  EXPECT_EQ(c.command_timeout_ms, 0u);
  EXPECT_EQ(c.actionability_timeout_ms, 5000u);
  EXPECT_FALSE(c.network_ask_permission);
  EXPECT_TRUE(c.auto_accept_dialogs);
  EXPECT_FALSE(c.isolated_profiles);
}

TEST(ConfigReader, TextsThatGiveTheDefaults) {
  // Each text reaches the defaults by another route: nothing given, a key that differs only in
  // case and so counts as unknown, unknown keys with nested values that are skipped, white space
  // around the value, and null, which leaves an optional field absent.
  const char* texts[] = {
      "{}",
      " [] ",
      "{\"Engine\": \"chromium\"}",
      "{\"unknown\": [{\"a\": [1, {\"b\": null}]}, {}], \"other\": -1.5e3}",
      "{}\n \t\r\n",
      "{\"user_agent\": null, \"viewport\": null, \"cdp_url\": null}",
  };
  for (const char* t : texts) {
    auto r = Config::deserialize(t);
    ASSERT_TRUE(r.ok()) << t << ": " << r.error().message;
    EXPECT_EQ(*r, Config::default_config()) << t;
  }
}

TEST(ConfigReader, ReadsEveryKeyInBothForms) {
  // The keys stand in exactly the reverse of the array's order, which shows that order does not
  // matter in an object. The command timeout is 2^64 - 1, the largest value the field can hold.
  const char* object = R"({
    "isolated_profiles": true, "auto_accept_dialogs": false, "network_ask_permission": true,
    "actionability_timeout_ms": 250, "command_timeout_ms": 18446744073709551615,
    "extra_browser_args": ["--a", "--b"], "default_download_path": "/tmp/d",
    "accept_downloads": true, "locale": "fr", "browser_context_id": "ctx",
    "cdp_target_url_contains": "example", "cdp_target_id": "T1", "cdp_url": "",
    "storage_path": "/s", "cache_path": "/c", "proxy": "p",
    "viewport": {"width": 800, "height": 600, "device_scale_factor": 2},
    "user_agent": "UA", "incognito": true, "profile_name": "work",
    "rendering_mode": {"hosted": null}, "engine": "chromium"})";
  // Here position alone decides the field, so inserting or moving a field changes the meaning of
  // existing arrays. The viewport is an array as well, and its 2.0 must read the same as the
  // object's integer 2.
  const char* array = R"(["chromium", "hosted", "work", true, "UA", [800, 600, 2.0], "p", "/c",
    "/s", "", "T1", "example", "ctx", "fr", true, "/tmp/d", ["--a", "--b"],
    18446744073709551615, 250, true, false, true])";
  for (const char* t : {object, array}) {
    auto r = Config::deserialize(t);
    ASSERT_TRUE(r.ok()) << r.error().message;
    const Config& c = *r;
    EXPECT_EQ(c.engine, "chromium");
    EXPECT_EQ(c.rendering_mode, RenderingMode::Hosted);
    EXPECT_EQ(c.profile_name, "work");
    EXPECT_TRUE(c.incognito);
    EXPECT_EQ(c.user_agent, "UA");
    ASSERT_TRUE(c.viewport.has_value());
    // The outer parentheses keep the preprocessor from splitting the braced list at its commas
    // into extra macro arguments.
    EXPECT_EQ(*c.viewport, (Viewport{800, 600, 2.0}));
    EXPECT_EQ(c.proxy, "p");
    EXPECT_EQ(c.cache_path, "/c");
    EXPECT_EQ(c.storage_path, "/s");
    // The assertion also guards the dereference that follows. An empty string must stay distinct
    // from null, which would leave the field absent.
    ASSERT_TRUE(c.cdp_url.has_value());  // empty but present
    EXPECT_EQ(*c.cdp_url, "");
    EXPECT_EQ(c.cdp_target_id, "T1");
    EXPECT_EQ(c.cdp_target_url_contains, "example");
    EXPECT_EQ(c.browser_context_id, "ctx");
    EXPECT_EQ(c.locale, "fr");
    EXPECT_TRUE(c.accept_downloads);
    EXPECT_EQ(c.default_download_path, "/tmp/d");
    EXPECT_EQ(c.extra_browser_args, (std::vector<std::string>{"--a", "--b"}));
    EXPECT_EQ(c.command_timeout_ms, 18446744073709551615u);
    EXPECT_EQ(c.actionability_timeout_ms, 250u);
    EXPECT_TRUE(c.network_ask_permission);
    EXPECT_FALSE(c.auto_accept_dialogs);
    EXPECT_TRUE(c.isolated_profiles);
  }
}

TEST(ConfigReader, ShortArrayLeavesTheRestAtDefaults) {
  // One element fills the first field and the other 21 keep their defaults; a short array is no
  // error at this level, though it is one for a viewport.
  auto r = Config::deserialize("[\"chromium\"]");
  ASSERT_TRUE(r.ok()) << r.error().message;
  Config expected;
  expected.engine = "chromium";
  EXPECT_EQ(*r, expected);
}

TEST(ConfigReader, RenderingModeForms) {
  // An object form needs exactly one key, a known variant name, with null as its value. Empty and
  // two-key objects fail with the same text as a value of the wrong type.
  struct Case {
    const char* value;
    const char* outcome;  // "hosted", "headless" or the message without position
  } cases[] = {
      {"\"hosted\"", "hosted"},
      {"\"headless\"", "headless"},
      {"{\"hosted\": null}", "hosted"},
      {"{\"headless\":null}", "headless"},
      {"\"Hosted\"", "unknown variant `Hosted`, expected `hosted` or `headless`"},
      {"{\"window\": null}", "unknown variant `window`, expected `hosted` or `headless`"},
      {"null", "expected value"},
      {"true", "expected value"},
      {"1", "expected value"},
      {"[\"hosted\"]", "expected value"},
      {"{}", "expected value"},
      {"{\"hosted\": null, \"headless\": null}", "expected value"},
      {"{\"hosted\": 1}", "invalid type: integer `1`, expected unit"},
  };
  for (const auto& c : cases) {
    // The value is pasted in as raw JSON, so string cases in the table carry their own quotes.
    std::string text = std::string("{\"rendering_mode\": ") + c.value + "}";
    auto r = Config::deserialize(text);
    // Success and failure are reduced to one string, so a single column can hold either outcome.
    // The position is dropped because it shifts with the length of each value.
    std::string got = r.ok() ? std::string(rendering_mode_name(r->rendering_mode))
                             : without_position(r.error().message);
    EXPECT_EQ(got, c.outcome) << text;
  }
  // The debug form is capitalised and is not valid input: "Hosted" is refused above as an unknown
  // variant.
  EXPECT_EQ(rendering_mode_debug(RenderingMode::Hosted), "Hosted");
  EXPECT_EQ(rendering_mode_debug(RenderingMode::Headless), "Headless");
}

// Columns count the characters consumed so far, so empty text fails at column 0 and 42 at column
// 2. A repeated key is reported at its closing quote, before its value is read, and counts as a
// duplicate even if the first value was null. An integer one above the 64-bit maximum is read as
// floating point, hence a type error showing a rounded number. Values of unknown keys are skipped
// but must still be well formed.
TEST(ConfigReader, FailuresCarryTheirMessageAndPosition) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"42", "invalid type: integer `42`, expected struct Config at line 1 column 2"},
      {"\"x\"", "invalid type: string \"x\", expected struct Config at line 1 column 3"},
      {"null", "invalid type: null, expected struct Config at line 1 column 4"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"{\"engine\": \"a\", \"engine\": \"b\"}", "duplicate field `engine` at line 1 column 24"},
      {"{\"cdp_url\": null, \"cdp_url\": \"ws://x\"}",
       "duplicate field `cdp_url` at line 1 column 27"},
      {"{\"engine\": null}", "invalid type: null, expected a string at line 1 column 15"},
      {"{\"extra_browser_args\": null}",
       "invalid type: null, expected a sequence at line 1 column 27"},
      {"{\"extra_browser_args\": [1]}",
       "invalid type: integer `1`, expected a string at line 1 column 25"},
      {"{\"incognito\": \"yes\"}",
       "invalid type: string \"yes\", expected a boolean at line 1 column 19"},
      {"{\"command_timeout_ms\": -1}",
       "invalid value: integer `-1`, expected u64 at line 1 column 25"},
      {"{\"command_timeout_ms\": 1.5}",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 26"},
      {"{\"command_timeout_ms\": \"5000\"}",
       "invalid type: string \"5000\", expected u64 at line 1 column 29"},
      {"{\"command_timeout_ms\": 18446744073709551616}",
       "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 43"},
      {"{\"viewport\": {\"width\": 800, \"height\": 600}}",
       "missing field `device_scale_factor` at line 1 column 42"},
      {"{\"viewport\": [800, 600]}",
       "invalid length 2, expected struct Viewport with 3 elements at line 1 column 23"},
      {"{\"viewport\": \"800x600\"}",
       "invalid type: string \"800x600\", expected struct Viewport at line 1 column 22"},
      {"{\"unknown\": [1, }", "expected value at line 1 column 17"},
      {"{\"unknown\": {\"a\" 1}}", "expected `:` at line 1 column 18"},
      {"{\"engine\": \"mock\",}", "trailing comma at line 1 column 19"},
      {"{\"engine\" \"mock\"}", "expected `:` at line 1 column 11"},
      {"{\"engine\": \"mock\" \"x\": 1}", "expected `,` or `}` at line 1 column 19"},
      {"{\"engine\": \"mock\"", "EOF while parsing an object at line 1 column 17"},
      {"{\"engine\": \"mo", "EOF while parsing a string at line 1 column 14"},
      {"[\"mock\",]", "trailing comma at line 1 column 9"},
      {"[\"mock\"", "EOF while parsing a list at line 1 column 7"},
      {"{7: 1}", "key must be a string at line 1 column 2"},
      {"{\"engine\": \"\\q\"}", "invalid escape at line 1 column 14"},
  };
  for (const auto& c : cases) {
    auto r = Config::deserialize(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    // Syntax errors, wrong types, duplicates and missing fields all share this one kind; only the
    // message tells them apart.
    EXPECT_EQ(r.error().kind, ErrorKind::InvalidArgument);
    EXPECT_EQ(r.error().message, c.message) << c.text;
  }
}

TEST(ConfigReader, ArrayOfTwentyThreeValuesHasTrailingCharacters) {
  // Holds 22 values, one per field and each its default, and leaves the bracket open so that the
  // test can close it or append a 23rd value first.
  std::string text =
      "[\"mock\", \"headless\", \"default\", false, null, null, null, null, null, null, "
      "null, null, null, null, false, null, [], 0, 5000, false, true, false";
  auto ok = Config::deserialize(text + "]");
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  EXPECT_EQ(*ok, Config::default_config());
  // The surplus value is reported as trailing characters, not as a wrong length.
  auto r = Config::deserialize(text + ", 1]");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(without_position(r.error().message), "trailing characters");
}

TEST(ConfigReader, MessagesCountLines) {
  auto r = Config::deserialize("{\n  \"engine\": \"mock\",\n  \"incognito\": 1\n}");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "invalid type: integer `1`, expected a boolean at line 3 column 16");
}

// Indexes start at 1 and match the positions in the array form, from engine at 1 to
// isolated_profiles at 22. Zero means the name is no key; matching is exact, so case and a leading
// space matter.
TEST(ConfigReader, FieldIndexes) {
  EXPECT_EQ(config_field_index("engine"), 1u);
  EXPECT_EQ(config_field_index("viewport"), 6u);
  EXPECT_EQ(config_field_index("isolated_profiles"), 22u);
  EXPECT_EQ(config_field_index("Engine"), 0u);
  EXPECT_EQ(config_field_index(" engine"), 0u);
  EXPECT_EQ(config_field_index(""), 0u);
}

}  // namespace
}  // namespace quillet
