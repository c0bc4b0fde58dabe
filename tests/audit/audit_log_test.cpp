/*
 * Feeds successful and failed calls into an audit log and reads them back in its two forms: JSON,
 * newest first, and a Python replay script, oldest first. Masking, shortening of large values and
 * Python quoting are tested directly as functions and again through what a log records or prints.
 * Tests that need a log build their own, so sequence numbers start at 1 in each. The replay round
 * trip also needs /usr/bin/python3 and a writable /tmp, because the script is judged by Python's
 * own parser.
 */
#include "audit/audit_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "json/json.h"

namespace quillet {
namespace {

// Bad JSON marks the test as failed but still answers a null value, so the caller runs on. gtest's
// ASSERT macros return without a value and so cannot be used in a function that answers one.
Json J(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? parsed.value() : Json();
}

// One record more than the log holds: the 501 calls are numbered 1 to 501, number 1 is dropped,
// and 501 down to 2 remain.
TEST(AuditRing, KeepsTheNewest500AndListsThemNewestFirst) {
  AuditLog log;
  for (int i = 0; i < 501; ++i)
    log.record_ok("done", std::nullopt, Json::object(), Json::object(), 0);
  const Json all = log.serialize_value();
  ASSERT_EQ(all.size(), 500u);
  EXPECT_EQ(all.front()["seq"], 501u);
  EXPECT_EQ(all.back()["seq"], 2u);
  // Starts at 1 because each entry is compared with the one before it; a gap or a swapped pair
  // anywhere in the list fails, which the checks of both ends would miss.
  for (std::size_t i = 1; i < all.size(); ++i) {
    EXPECT_EQ(all[i - 1]["seq"].get<std::uint64_t>(), all[i]["seq"].get<std::uint64_t>() + 1);
  }
}

// After two records the next number would be 3, so the 1 seen on "c" shows that clear resets the
// counter as well as the entries.
TEST(AuditRing, ClearStartsTheSequenceAgain) {
  AuditLog log;
  log.record_ok("a", std::nullopt, Json::object(), Json::object(), 0);
  log.record_ok("b", std::nullopt, Json::object(), Json::object(), 0);
  log.clear();
  EXPECT_EQ(log.serialize_value(), Json::array());
  log.record_ok("c", 4u, Json::object(), Json::object(), 0);
  const Json all = log.serialize_value();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["seq"], 1u);
  EXPECT_EQ(log.capacity(), 500u);
}

TEST(AuditEntryJson, HoldsTheSevenKeysAndWrapsSuccessAndErrors) {
  AuditLog log;
  log.record_ok("navigate", 3u, J(R"({"url":"https://a.test"})"), J(R"({"ok":true})"), 12);
  log.record_err("click", std::nullopt, J(R"({"id":"b"})"),
                 err(ErrorKind::Dom, "element b not found"), 7);
  const Json all = log.serialize_value();
  ASSERT_EQ(all.size(), 2u);
  // The failed click was recorded last, so it comes first in the list.
  const Json& failed = all[0];
  EXPECT_EQ(failed["action"], "click");
  EXPECT_TRUE(failed["tab"].is_null());
  EXPECT_EQ(failed["duration_ms"], 7u);
  EXPECT_EQ(failed["result"], J(R"({"error":{"kind":"dom","message":"element b not found"}})"));
  const Json& ok = all[1];
  EXPECT_EQ(ok["tab"], 3u);
  // The outer "ok" is the log's wrapper for success, the inner one belongs to the recorded answer
  // itself.
  EXPECT_EQ(ok["result"], J(R"({"ok":{"ok":true}})"));
  EXPECT_EQ(ok["params"], J(R"({"url":"https://a.test"})"));
  // The bound is a moment in 2020 as milliseconds since the Unix epoch; a time stamp in seconds
  // would be about a thousand times smaller and fail.
  EXPECT_GT(ok["ts_ms"].get<std::uint64_t>(), 1600000000000u);
  std::vector<std::string> keys;
  for (auto it = ok.begin(); it != ok.end(); ++it) keys.push_back(it.key());
  // Comparing whole vectors fails on an extra key as well as on a missing one.
  EXPECT_EQ(keys, (std::vector<std::string>{"action", "duration_ms", "params", "result", "seq",
                                            "tab", "ts_ms"}));
}

// What the tools declare secret: cookie_set and storage_set their "value",
// fill_form the members of its "values".
constexpr std::string_view kValue[] = {"value"};
constexpr std::string_view kValues[] = {"values"};
// With nothing declared, only the names of the keys decide what is masked.
const audit::Secrets kNoSecrets{};
const audit::Secrets kSecretValue{.params = kValue};
const audit::Secrets kSecretValuesMembers{.maps = kValues};

TEST(AuditMasking, MasksSensitiveKeysAtEveryDepth) {
  struct Case {
    const char* action;
    audit::Secrets secrets;
    const char* params;
    const char* expected;
  };
  // A masked key loses its whole value whatever the type, so {"a":1} under "AUTH" becomes "***". A
  // declared map keeps its own keys, but a member that is an object is masked as one value and not
  // entered, and an empty map stays empty. The storage_get case holds the same "value" key as
  // storage_set and keeps it, because nothing is declared. A bare string "password" is a value,
  // not a key, and stays.
  const Case cases[] = {
      {"type_text", kNoSecrets,
       R"({"Password":"p","nested":{"X-Api-Key":"k","ok":1},"list":[{"session_id":"s","username":"u"}]})",
       R"({"Password":"***","nested":{"X-Api-Key":"***","ok":1},"list":[{"session_id":"***","username":"u"}]})"},
      // Substring matches catch innocent words too.
      {"navigate", kNoSecrets, R"({"author":"a","inside":{"x":1},"tokens":[1],"url":"u"})",
       R"({"author":"***","inside":"***","tokens":"***","url":"u"})"},
      // Only ASCII letters are folded: a non-ASCII look-alike is kept.
      {"navigate", kNoSecrets, R"({"PASSWÖRD":"x","AUTH":{"a":1}})",
       R"({"PASSWÖRD":"x","AUTH":"***"})"},
      {"fill_form", kSecretValuesMembers,
       R"({"values":{"email":"a@b","age":3,"nested":{"x":1}},"submit":true})",
       R"({"values":{"age":"***","email":"***","nested":"***"},"submit":true})"},
      {"fill_form", kSecretValuesMembers, R"({"values":{}})", R"({"values":{}})"},
      {"cookie_set", kSecretValue, R"({"name":"n","value":{"deep":1}})",
       R"({"name":"n","value":"***"})"},
      {"storage_set", kSecretValue, R"({"key":"k","value":"v"})", R"({"key":"k","value":"***"})"},
      {"storage_get", kNoSecrets, R"({"key":"k","value":"v"})", R"({"key":"k","value":"v"})"},
      // The declared secrets apply again inside nested objects.
      {"cookie_set", kSecretValue, R"({"cookies":[{"value":"v"}]})",
       R"({"cookies":[{"value":"***"}]})"},
      {"navigate", kNoSecrets, R"([{"csrf":1},"plain",null])", R"([{"csrf":"***"},"plain",null])"},
      {"navigate", kNoSecrets, R"("password")", R"("password")"},
  };
  for (const Case& c : cases) {
    const Json params = J(c.params);
    EXPECT_EQ(audit::redact_params(c.secrets, params), J(c.expected))
        << c.action << " " << c.params;
    // Parses the text afresh to compare, so masking that altered the caller's parameters in place
    // would be noticed.
    EXPECT_EQ(params, J(c.params)) << "input changed";
  }
}

TEST(AuditMasking, RecordsTheParametersWithTheDeclaredSecretsMasked) {
  AuditLog log;
  log.record_ok("fill_form", 1u, J(R"({"values":{"a":"alice"}})"), Json::object(), 0,
                kSecretValuesMembers);
  log.record_err("cookie_set", 1u, J(R"({"name":"n","value":"v"})"), err(ErrorKind::Dom, "x"), 0,
                 kSecretValue);
  const Json all = log.serialize_value();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["params"], J(R"({"name":"n","value":"***"})"));
  EXPECT_EQ(all[1]["params"], J(R"({"values":{"a":"***"}})"));
}

// The limit counts the written JSON and is inclusive: 8190 characters plus two quotes make 8192
// bytes and are kept, 8191 make 8193 and are replaced.
TEST(AuditSummary, ReplacesValuesLongerThan8192Bytes) {
  // A JSON string of n characters is n + 2 bytes of text.
  const Json at_limit = std::string(8190, 'x');
  EXPECT_EQ(audit::summarize_result(at_limit), at_limit);

  const Json over = std::string(8191, 'x');
  EXPECT_EQ(audit::summarize_result(over), J(R"({"__truncated":true,"bytes":8193})"));

  // The summary keeps format, height and width but drops "other", small as it is, along with the
  // data. Its "bytes" is the size of the whole value before shortening.
  Json image = Json::object();
  image["data"] = std::string(10000, 'A');
  image["format"] = "png";
  image["height"] = 600;
  image["width"] = 800;
  image["other"] = 1;
  const std::size_t n = json::write(image).size();
  Json expected = J(R"({"__truncated":true,"format":"png","height":600,"width":800})");
  expected["bytes"] = n;
  EXPECT_EQ(audit::summarize_result(image), expected);

  // The digits alone take 10 + 180 + 2700 + 8000 = 10890 bytes, well over the limit. An array has
  // no named members to carry over, so only "__truncated" and "bytes" are left.
  Json list = Json::array();
  for (int i = 0; i < 3000; ++i) list.push_back(i);
  const Json summary = audit::summarize_result(list);
  EXPECT_EQ(summary.size(), 2u);
  EXPECT_EQ(summary["bytes"], json::write(list).size());

  // Results are summarised inside their "ok" wrapper, parameters after masking.
  AuditLog log;
  log.record_ok("screenshot", 1u, J(R"({"password":"x"})"), image, 3);
  const Json entry = log.serialize_value()[0];
  EXPECT_EQ(entry["result"]["ok"], expected);
  EXPECT_EQ(entry["params"], J(R"({"password":"***"})"));
}

// Runs a Python program over `input` and answers its standard output.
std::string run_python(const std::string& program, const std::string& input) {
  // A writable array, since mkstemp puts the generated name in place of the X characters.
  char path[] = "/tmp/quillet-audit-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  {
    // The inner scope closes the stream, which flushes the input to disk before Python is started
    // on it.
    std::ofstream out(path, std::ios::binary);
    out << input;
  }
  close(fd);
  // The shell receives the program between single quotes, so the program must not contain one. The
  // input goes through a file because popen gives a pipe in one direction only, and this one
  // carries the output.
  const std::string cmd = "/usr/bin/python3 -c '" + program + "' < " + path;
  FILE* pipe = popen(cmd.c_str(), "r");
  std::string output;
  char buf[4096];
  while (pipe != nullptr) {
    const std::size_t n = fread(buf, 1, sizeof buf, pipe);
    if (n == 0) break;
    output.append(buf, n);
  }
  // A popen that failed counts as status -1, so the check below reports it just like a Python
  // error.
  const int status = pipe != nullptr ? pclose(pipe) : -1;
  std::remove(path);
  EXPECT_EQ(status, 0) << "python failed on:\n" << input;
  return output;
}

TEST(ReplayScript, EmptyLogGivesOpeningAndClosingLines) {
  AuditLog log;
  EXPECT_EQ(log.to_python_script(),
            "import quillet as zq\nb = zq.Quillet()\nb.init()\n\n\nb.shutdown()\n");
}

// Failed calls leave no line. A successful open becomes b.open with its URL alone, and other tools
// become b.tool_call with their parameters.
TEST(ReplayScript, RepeatsSuccessfulCallsOldestFirst) {
  AuditLog log;
  log.record_ok("open", 1u, J(R"({"url":"https://a.test/?q=\"x\"\\"})"), J(R"({"tab":1})"), 0);
  log.record_err("open", std::nullopt, J(R"({"url":"https://bad"})"),
                 err(ErrorKind::Navigation, "x"), 0);
  log.record_err("click", 1u, J(R"({"id":"z"})"), err(ErrorKind::Dom, "x"), 0);
  log.record_ok("navigate", 1u, J(R"({"url":"https://b.test"})"), J(R"({"ok":true})"), 0);
  log.record_ok("done", 1u, J(R"({"answer":"fine"})"), J(R"({"answer":"fine","done":true})"), 0);
  // An open whose parameters were summarised has no URL left to replay.
  log.record_ok("open", 2u, Json{{"url", std::string(9000, 'u')}}, J(R"({"tab":2})"), 0);
  // A new_tab call opens its tab through an open of its own, recorded first.
  log.record_ok("open", 3u, J(R"({"url":"https://c.test"})"), J(R"({"tab":3})"), 0);
  // The script must hold only the new_tab line for this pair; replaying the open before it too
  // would open the page twice.
  log.record_ok("new_tab", 3u, J(R"({"url":"https://c.test"})"),
                J(R"({"ok":true,"tab":3,"url":"https://c.test"})"), 0);
  EXPECT_EQ(log.to_python_script(),
            "import quillet as zq\nb = zq.Quillet()\nb.init()\n\n"
            "b.open(\"https://a.test/?q=\\\"x\\\"\\\\\")\n"
            "b.tool_call(\"navigate\", {\"url\":\"https://b.test\"})\n"
            "b.tool_call(\"done\", {\"answer\":\"fine\"})\n"
            "b.tool_call(\"new_tab\", {\"url\":\"https://c.test\"})\n"
            "\nb.shutdown()\n");
}

TEST(ReplayScript, IsPythonThatReadsBackTheRecordedValues) {
  struct Call {
    std::string name;
    Json params;
    audit::Secrets secrets;
  };
  // The values are chosen for where JSON and Python differ: true, false and null must be written
  // as True, False and None, and control characters, quotes, a NUL before a digit and characters
  // beyond 16 bits must survive quoting.
  const std::vector<Call> calls = {
      {"checkbox", J(R"({"checked":true,"other":false,"tab":null,"n":-3,"f":1.5,"big":1e21})"),
       kNoSecrets},
      {"type_text",
       Json{{"text", std::string("quote \" back \\ tab\t nl\n cr\r del\x7f bell\x07")}},
       kNoSecrets},
      {"type_text",
       Json{{"text", std::string("nul\0"
                                 "1 then nul\0x",
                                 16)}},
       kNoSecrets},
      {"type_text",
       J(R"({"text":"caf\u00e9 \u65e5\u672c e\u0301 \u200b \u2028 \u00a0 \ue000 \ud83d\ude00"})"),
       kNoSecrets},
      {"fill_form", J(R"({"fields":[{"selector":"#a","value":"'single'"}],"values":{"x":"y"}})"),
       kSecretValuesMembers},
  };
  AuditLog log;
  log.record_ok("open", 1u, J(R"({"url":"https://x.test/\u00e9\"\\"})"), J(R"({"tab":1})"), 0);
  Json expected = Json::array();
  expected.push_back(Json::array({"https://x.test/\u00e9\"\\"}));
  // Builds the expected list in recording order, which is the script's order. Parameters are
  // expected in masked form, because the log never gives the script the declared secrets.
  for (const auto& [name, params, secrets] : calls) {
    log.record_ok(name, 1u, params, Json::object(), 0, secrets);
    expected.push_back(Json::array({name, audit::redact_params(secrets, params)}));
  }
  const std::string script = log.to_python_script();

  // Only parses the script without running it; a syntax error makes Python exit with a non-zero
  // status, which run_python reports.
  run_python("import ast,sys; ast.parse(sys.stdin.read())", script);

  // Read every call's arguments back as Python values and compare them with
  // what was recorded.
  const std::string reader =
      "import ast,sys,json\n"
      "out=[]\n"
      "for st in ast.parse(sys.stdin.read()).body:\n"
      "  c=getattr(st,\"value\",None)\n"
      "  if isinstance(c,ast.Call) and c.func.attr in (\"open\",\"tool_call\"):\n"
      "    out.append([ast.literal_eval(a) for a in c.args])\n"
      "print(json.dumps(out))\n";
  // The reader skips the import and the calls that create, start and stop the browser.
  // literal_eval accepts nothing but literals, so an argument written as JSON's true would fail
  // here.
  const std::string output = run_python(reader, script);
  auto parsed = json::parse(output);
  ASSERT_TRUE(parsed.ok()) << output;
  EXPECT_EQ(parsed.value(), expected) << script;
}

TEST(ReplayScript, PythonStringEscapesWhatPythonWouldNotShow) {
  struct Case {
    std::string text;
    std::string literal;
  };
  const Case cases[] = {
      {"plain 'quote'", "\"plain 'quote'\""},
      {"a\tb\r\n", "\"a\\tb\\r\\n\""},
      {std::string("\0", 1), "\"\\0\""},
      {std::string("\0"
                   "7",
                   2),
       "\"\\x007\""},
      {"\x7f\x1b", "\"\\x7f\\x1b\""},
      {"\u00e9\u65e5", "\"\u00e9\u65e5\""},
      {"e\u0301", "\"e\\u0301\""},
      {"\u200b\u2028\u00a0 ", "\"\\u200b\\u2028\\xa0 \""},
      {"\U000F0000", "\"\\U000f0000\""},
  };
  for (const Case& c : cases) EXPECT_EQ(audit::python_string(c.text), c.literal);
}

}  // namespace
}  // namespace quillet
