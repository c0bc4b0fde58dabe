/*
 * Pins how base64 bodies are decoded and how the tools that settle or list intercepted requests
 * turn JSON params into engine calls. The body tests call network::decode_body directly; the
 * others run a tool by name on the spy engine and compare its answer or error word for word. A
 * settling call passes through param checks, then body decoding, then the engine, and the spy's
 * call log shows whether it got that far. The spy accepts such calls once accept_overrides is set;
 * without it they end in Unsupported.
 */
#include "tools/network.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/base64.h"
#include "json/json.h"
#include "tools/spy_fixture.h"
#include "tools/tool_fixture.h"

namespace quillet {
namespace {

using testing::expect_error;
using testing::expect_written;
using testing::SpyTest;

using testing::kLogin;

TEST(BodyDecoding, AcceptsOnlyCanonicalStandardBase64) {
  struct Good {
    const char* text;
    const char* bytes;
  };
  // Covers the three endings of a last group: two pad signs for one byte, one for two bytes, none
  // for three. "+/+/" is 62, 63, 62, 63 in six-bit values, which regroup into fb ff bf, so both
  // non-alphanumeric symbols of the standard alphabet are used.
  const Good good[] = {
      {"", ""},        {"aGVsbG8=", "hello"}, {"aGk=", "hi"},           {"YQ==", "a"},
      {"YWJj", "abc"}, {"YWJjZA==", "abcd"},  {"+/+/", "\xfb\xff\xbf"},
  };
  for (const Good& g : good) {
    Result<std::vector<std::uint8_t>> r = network::decode_body(g.text);
    ASSERT_TRUE(r.ok()) << g.text << ": " << r.error().message;
    EXPECT_EQ(std::string(r->begin(), r->end()), g.bytes) << g.text;
  }
  struct Bad {
    // Kept as std::string because one row holds a NUL byte: through a const char* that text would
    // end after "YQ" and lose its last two bytes.
    std::string text;
    const char* message;
  };
  // The message depends on which rule breaks. Offsets count bytes from 0 and symbols are named by
  // unsigned byte value, so the first byte of a two-byte UTF-8 letter is 195. Five symbols leave
  // one over, whose six bits cannot fill a byte. "YR==" fails since R is 17, binary 010001, and
  // the low four bits, which no output byte uses, must be zero; Q is 16 and passes.
  const Bad bad[] = {
      {"aGVsbG8", "Invalid padding"},
      {"aGk", "Invalid padding"},
      {"YQ=", "Invalid padding"},
      {"YWJj=", "Invalid symbol 61, offset 4."},
      {"YQ===", "Invalid symbol 61, offset 2."},
      {"Y===", "Invalid symbol 61, offset 1."},
      {"====", "Invalid symbol 61, offset 0."},
      {"YQ==YWJj", "Invalid symbol 61, offset 2."},
      {"YQ=a", "Invalid symbol 61, offset 2."},
      {"Y", "Invalid input length: 1"},
      {"YWJjZ", "Invalid input length: 5"},
      {"aGVs bG8=", "Invalid symbol 32, offset 4."},
      {"aGVsbG8=\n", "Invalid symbol 10, offset 8."},
      {"aGk-", "Invalid symbol 45, offset 3."},
      {"a_k=", "Invalid symbol 95, offset 1."},
      {"YR==", "Invalid last symbol 82, offset 1."},
      {"aGl=", "Invalid last symbol 108, offset 2."},
      {"\xc3\xa9QQ=", "Invalid symbol 195, offset 0."},
      {std::string("YQ\0=", 4), "Invalid symbol 0, offset 2."},
  };
  for (const Bad& b : bad) {
    Result<std::vector<std::uint8_t>> r = network::decode_body(b.text);
    ASSERT_FALSE(r.ok()) << b.text;
    EXPECT_EQ(r.error().kind, ErrorKind::InvalidArgument);
    EXPECT_EQ(r.error().message, b.message) << b.text;
  }
}

// Takes lengths 0 to 69, so each remainder modulo 3 comes up many times and each padding form with
// it. decode_body refuses unpadded text, so this also holds base64::encode to writing the padding.
TEST(BodyDecoding, RoundTripsEveryLength) {
  std::string bytes;
  for (int n = 0; n < 70; ++n) {
    const std::string text = base64::encode(bytes);
    Result<std::vector<std::uint8_t>> r = network::decode_body(text);
    ASSERT_TRUE(r.ok()) << text;
    EXPECT_EQ(std::string(r->begin(), r->end()), bytes);
    // Appended after the check, so the first round decodes the empty body. The cast keeps the low
    // eight bits: n = 7 gives 270, stored as 14, and values above 127 occur from n = 4 (159).
    bytes.push_back(static_cast<char>(n * 37 + 11));
  }
}

TEST_F(SpyTest, FulfillAndModifyPassStatusBodyAndHeaders) {
  const TabId tab = open(kLogin);
  engine().accept_overrides = true;
  struct Row {
    const char* tool;
    const char* params;
    const char* answer;
    const char* call;  // the engine's arguments, body in base64
  };
  // An absent param and an explicit null reach the engine alike: status becomes 200 for
  // fulfill_request, body and headers stay null. Status may be any u16, so 0 and 65535 pass
  // although neither is a usual HTTP status. Headers are handed over in the shape they came in,
  // array or object.
  const Row rows[] = {
      {"fulfill_request", R"({"request_id": "1234"})",
       R"({"fulfilled":"1234","ok":true,"status":200})",
       R"({"body":null,"headers":null,"request_id":"1234","status":200})"},
      {"fulfill_request", R"({"request_id": "1234", "status": 404, "body_b64": "aGVsbG8="})",
       R"({"fulfilled":"1234","ok":true,"status":404})",
       R"({"body":"aGVsbG8=","headers":null,"request_id":"1234","status":404})"},
      {"fulfill_request",
       R"({"request_id": "r", "body_b64": "", "headers": [{"name": "X", "value": "1"}]})",
       R"({"fulfilled":"r","ok":true,"status":200})",
       R"({"body":"","headers":[{"name":"X","value":"1"}],"request_id":"r","status":200})"},
      {"fulfill_request",
       R"({"request_id": "r", "status": null, "body_b64": null, "headers": null})",
       R"({"fulfilled":"r","ok":true,"status":200})",
       R"({"body":null,"headers":null,"request_id":"r","status":200})"},
      {"modify_response", R"({"request_id": "9", "status": 0, "headers": {"any": "value"}})",
       R"({"modified":"9","ok":true,"status":0})",
       R"({"body":null,"headers":{"any":"value"},"request_id":"9","status":0})"},
      {"modify_response", R"({"request_id": "9", "status": 65535, "body_b64": "AAEC"})",
       R"({"modified":"9","ok":true,"status":65535})",
       R"({"body":"AAEC","headers":null,"request_id":"9","status":65535})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    expect_written(call_text(row.tool, row.params), row.answer);
    // A copy, so op and tab can be checked and then erased without touching the spy's log. What
    // remains is compared as written JSON, which also catches an argument too many.
    Json last = engine().calls().back();
    EXPECT_EQ(last["op"], row.tool);
    EXPECT_EQ(last["tab"], tab);
    last.erase("op");
    last.erase("tab");
    EXPECT_EQ(json::write(last), row.call);
  }
  expect_written(call("continue_request", {{"request_id", "c1"}}),
                 R"({"continued":"c1","ok":true})");
  EXPECT_EQ(calls_of("continue_request").back()["request_id"], "c1");
  expect_written(call("abort_request", {{"request_id", "a1"}}), R"({"aborted":"a1","ok":true})");
  EXPECT_EQ(calls_of("abort_request").back()["request_id"], "a1");
}

// The rows that break two rules fix the order of checks: with a missing request_id or a status of
// 70000, above the u16 limit of 65535, the error names that param and not the undecodable body. A
// status of 200.0 is refused although it is a whole number, because the type counts and not the
// value.
TEST_F(SpyTest, SettlingErrorsStopBeforeTheEngine) {
  open(kLogin);
  struct Row {
    const char* tool;
    const char* params;
    const char* message;
  };
  const Row rows[] = {
      {"fulfill_request", R"({"body_b64": "!!"})", "missing required param 'request_id'"},
      {"fulfill_request", R"({"request_id": 1234})",
       "param 'request_id': invalid type: integer `1234`, expected a string"},
      {"fulfill_request", R"({"request_id": "1", "status": 70000, "body_b64": "!!"})",
       "param 'status': invalid value: integer `70000`, expected u16"},
      {"modify_response", R"({"request_id": "1", "status": -1})",
       "param 'status': invalid value: integer `-1`, expected u16"},
      {"modify_response", R"({"request_id": "1", "status": 200.0})",
       "param 'status': invalid type: floating point `200.0`, expected u16"},
      {"modify_response", R"({"request_id": "1", "status": "200"})",
       "param 'status': invalid type: string \"200\", expected u16"},
      {"fulfill_request", R"({"request_id": "1", "body_b64": 5})",
       "param 'body_b64': invalid type: integer `5`, expected a string"},
      {"fulfill_request", R"({"request_id": "1", "body_b64": "aGVsbG8"})",
       "body_b64: Invalid padding"},
      {"modify_response", R"({"request_id": "1", "body_b64": "aGVs bG8="})",
       "body_b64: Invalid symbol 32, offset 4."},
      {"continue_request", R"({})", "missing required param 'request_id'"},
      {"abort_request", R"({"request_id": null})",
       "param 'request_id': invalid type: null, expected a string"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    expect_error(call_text(row.tool, row.params), ErrorKind::InvalidArgument, row.message);
  }
  // Looked at after all rows have run, so a single call that slipped through to the engine in any
  // of them fails here.
  for (const char* op :
       {"fulfill_request", "modify_response", "continue_request", "abort_request"}) {
    EXPECT_TRUE(calls_of(op).empty()) << op;
  }
}

// Here accept_overrides is left unset. The params are valid, so the refusal comes from the engine,
// and it names the tab the tool picked by default. The wording for fulfill_request differs from
// that of the other three.
TEST_F(SpyTest, TheInMemoryEngineRefusesToSettle) {
  const TabId tab = open(kLogin);
  const std::string n = std::to_string(tab);
  expect_error(call("fulfill_request", {{"request_id", "1"}}), ErrorKind::Unsupported,
               "engine 'mock' does not support request interception fulfillment; tab " + n);
  expect_error(call("modify_response", {{"request_id", "1"}}), ErrorKind::Unsupported,
               "engine 'mock' does not support request interception; tab " + n);
  expect_error(call("continue_request", {{"request_id", "1"}}), ErrorKind::Unsupported,
               "engine 'mock' does not support request interception; tab " + n);
  expect_error(call("abort_request", {{"request_id", "1"}}), ErrorKind::Unsupported,
               "engine 'mock' does not support request interception; tab " + n);
}

TEST_F(SpyTest, ListPendingRequestsCountsTheEnginesList) {
  expect_written(call("list_pending_requests"), R"({"count":0,"requests":[]})");
  // The engine's entries are expected back unchanged and in the same order; the tool adds the
  // count, 2 for these two.
  engine().paused = {
      Json::parse(R"({"method":"GET","request_id":"7","url":"https://a.test/x.png"})"),
      Json::parse(R"({"method":"POST","request_id":"8","url":"https://a.test/api"})")};
  expect_written(
      call("list_pending_requests"),
      R"({"count":2,"requests":[{"method":"GET","request_id":"7","url":"https://a.test/x.png"},)"
      R"({"method":"POST","request_id":"8","url":"https://a.test/api"}]})");
  expect_error(call("list_pending_requests", {{"tab", -1}}), ErrorKind::InvalidArgument,
               "param 'tab': invalid value: integer `-1`, expected u32");
}

}  // namespace
}  // namespace quillet
