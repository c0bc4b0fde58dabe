#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cdp/event.h"

namespace quillet {
namespace {

TEST(EvaluateResult, ReadsTheRuntimeEvaluateReply) {
  struct Case {
    const char* reply;
    std::optional<Json> expected;
  };
  const std::vector<Case> cases = {
      {R"({"id":1,"result":{"result":{"type":"number","value":3}}})", Json(3)},
      {R"({"id":1,"result":{"result":{"type":"object","value":{"a":[1,"x"]}}}})",
       Json::parse(R"({"a":[1,"x"]})")},
      {R"({"id":1,"result":{"result":{"type":"undefined"}}})", Json(nullptr)},
      {R"({"id":1,"result":{"result":{"type":"object","subtype":"error","description":"TypeError: x"}}})",
       Json::parse(R"({"error":"TypeError: x"})")},
      {R"({"id":1,"result":{"result":{"type":"object","subtype":"error"}}})",
       Json::parse(R"({"error":null})")},
      // Another subtype keeps its value.
      {R"({"id":1,"result":{"result":{"type":"object","subtype":"array","value":[1]}}})",
       Json::parse("[1]")},
      {R"({"id":1,"result":{"result":{"type":"string","value":"ok"},"exceptionDetails":{"text":"Uncaught"}}})",
       Json::parse(R"({"error":"Uncaught"})")},
      {R"({"id":1,"result":{"exceptionDetails":{"text":7}}})", Json::parse(R"({"error":7})")},
      {R"({"id":1,"result":{"exceptionDetails":{}}})", Json::parse(R"({"error":null})")},
      {R"({"id":1})", std::nullopt},
      {R"({"id":1,"result":{}})", std::nullopt},
      {R"({"id":1,"result":null})", std::nullopt},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(event::evaluate_result(Json::parse(tc.reply)), tc.expected) << tc.reply;
  }
}

TEST(ExceptionDescription, SaysWhatTheScriptThrew) {
  struct Case {
    const char* reply;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      // An Error: its description is its stack; the frames are left out.
      {R"j({"id":1,"result":{"result":{},"exceptionDetails":{"text":"Uncaught","exception":{"type":"object",
          "subtype":"error","description":"Error: boom here\n    at <anonymous>:1:7\n    at f (x.js:2:3)"}}}})j",
       "Error: boom here"},
      {R"j({"id":1,"result":{"exceptionDetails":{"text":"Uncaught","exception":{"description":"Error: two\nlines\n    at <anonymous>:1:7"}}}})j",
       "Error: two\nlines"},
      {R"j({"id":1,"result":{"exceptionDetails":{"text":"Uncaught","exception":{"description":"42","value":42}}}})j",
       "42"},
      // A thrown text has no description.
      {R"j({"id":1,"result":{"exceptionDetails":{"text":"Uncaught","exception":{"type":"string","value":"plain"}}}})j",
       "plain"},
      // Nothing better than the details' text.
      {R"j({"id":1,"result":{"exceptionDetails":{"text":"Uncaught","exception":{"type":"object","value":null}}}})j",
       "Uncaught"},
      {R"j({"id":1,"result":{"exceptionDetails":{"text":"Uncaught (in promise)"}}})j",
       "Uncaught (in promise)"},
      {R"j({"id":1,"result":{"exceptionDetails":{"text":""}}})j", std::nullopt},
      {R"j({"id":1,"result":{"exceptionDetails":{"exception":{"description":7}}}})j", std::nullopt},
      {R"j({"id":1,"result":{"result":{"type":"number","value":3}}})j", std::nullopt},
      {R"j({"id":1})j", std::nullopt},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(event::exception_description(Json::parse(tc.reply)), tc.expected) << tc.reply;
  }
}

}  // namespace
}  // namespace quillet
