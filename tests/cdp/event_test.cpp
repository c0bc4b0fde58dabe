/*
 * Checks how replies to a script evaluation are turned into a value or an error text, and how near
 * the size estimate of an event comes to its real memory use. The reply tests are tables: each row
 * is parsed and the helper's answer compared with the expected optional. The size test measures
 * instead of listing numbers, through replacements of the global operator new and delete that
 * serve the whole program. These add to a per-thread sum only while a flag is set, so the flag
 * must enclose just the work to be measured.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <optional>
#include <string>
#include <vector>

#include "cdp/event.h"
#include "json/json.h"

// The bytes this thread takes from the allocator while `counting` is set:
// what a parsed event really costs, to hold its estimate against.
namespace {
thread_local bool counting = false;
// Signed, because freeing a block that was taken before counting began lowers the sum and may
// bring it below zero.
thread_local long long counted = 0;
}  // namespace

// The usable size is counted rather than n, as the allocator may round a request up. A block with
// 24 usable bytes adds 32, and its delete takes the same 32 off again. A request for zero bytes
// asks malloc for one, since malloc(0) may return null, which would be mistaken for a lack of
// memory.
void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  if (counting) counted += static_cast<long long>(malloc_usable_size(p) + 8);
  return p;
}
void operator delete(void* p) noexcept {
  // The size has to be read before the free, while the block is still valid.
  if (counting && p != nullptr) counted -= static_cast<long long>(malloc_usable_size(p) + 8);
  std::free(p);
}
// The sized form goes through the same count; otherwise blocks released this way would stay in the
// sum.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace quillet {
namespace {

TEST(EvaluateResult, ReadsTheRuntimeEvaluateReply) {
  struct Case {
    const char* reply;
    std::optional<Json> expected;
  };
  // Exception details win over a value in the same reply, and their text is passed on whatever its
  // type, as with 7. A script that yields undefined gives JSON null, which is an answer; nullopt
  // means the reply held neither a result object nor exception details.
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
  // The choice falls from a text description to a text value and then to the details' text; an
  // empty text or a description of 7 gives nothing. Only stack frames are cut, not every line
  // after the first, so "Error: two\nlines" keeps both lines. The j delimiter is needed because a
  // frame ending in )" would close a plain raw string.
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

// The queues' byte bounds are meant as memory: the estimate of an event must
// be about what its parsed value holds, for the shapes the browser sends
// most (many short members, long texts, arrays of small objects).
TEST(ApproximateSize, IsAboutWhatTheParsedEventHolds) {
  // Builds forty members such as "x-header-0":"v0", with a comma before each but the first.
  std::string headers;
  for (int i = 0; i < 40; ++i) {
    headers += (i ? "," : "") + std::string("\"x-header-") + std::to_string(i) + "\":\"v" +
               std::to_string(i) + "\"";
  }
  std::string args;
  for (int i = 0; i < 20; ++i) {
    args += (i ? "," : "") + std::string("{\"type\":\"string\",\"value\":\"line ") +
            std::to_string(i) + "\"}";
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"short members",
       R"({"requestId":"1.2","loaderId":"AB","documentURL":"http://127.0.0.1/p","request":{"url":"http://127.0.0.1/p","method":"GET","headers":{)" +
           headers +
           R"(}},"timestamp":1.5,"wallTime":2.5,"type":"Document","hasUserGesture":false})"},
      {"long text", R"({"type":"log","args":[{"type":"string","value":")" +
                        std::string(100000, 'x') + R"("}],"executionContextId":1})"},
      {"array of small objects",
       R"({"type":"log","args":[)" + args + R"(],"executionContextId":1,"timestamp":3})"},
  };
  for (const auto& [name, text] : cases) {
    counted = 0;
    // Counting spans the parse and the building of the event, so temporaries freed in between
    // cancel out. Moving the parsed value hands it to the event instead of counting a second copy.
    counting = true;
    auto params = json::parse(text);
    std::optional<CdpEvent> event;
    if (params.ok()) event = CdpEvent{"Runtime.consoleAPICalled", std::move(*params), "S1"};
    // Switched off before the assertions, whose own allocations would otherwise be added.
    counting = false;
    ASSERT_TRUE(event) << name;
    // What the parse took, less what it let go again: the event's own blocks.
    ASSERT_GT(counted, 0) << name;
    // The cast to unsigned relies on the check above that the sum is positive.
    const auto held = static_cast<std::size_t>(counted);
    const std::size_t estimate = event::approximate_size(*event);
    // The estimate may be off by a factor of two either way: with 10000 bytes held, anything from
    // 5000 to 20000 passes.
    EXPECT_GE(estimate, held / 2) << name << ": estimate " << estimate << ", held " << held;
    EXPECT_LE(estimate, held * 2) << name << ": estimate " << estimate << ", held " << held;
  }
}

}  // namespace
}  // namespace quillet
