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
      {R"({"id":1,"result":{"result":{"type":"object","value":{"a":[1,"x"]}}}})", Json::parse(R"({"a":[1,"x"]})")},
      {R"({"id":1,"result":{"result":{"type":"undefined"}}})", Json(nullptr)},
      {R"({"id":1,"result":{"result":{"type":"object","subtype":"error","description":"TypeError: x"}}})",
       Json::parse(R"({"error":"TypeError: x"})")},
      {R"({"id":1,"result":{"result":{"type":"object","subtype":"error"}}})", Json::parse(R"({"error":null})")},
      // Another subtype keeps its value.
      {R"({"id":1,"result":{"result":{"type":"object","subtype":"array","value":[1]}}})", Json::parse("[1]")},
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

}  // namespace
}  // namespace quillet
