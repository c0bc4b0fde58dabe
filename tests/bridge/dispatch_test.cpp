#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audit/audit_log.h"
#include "bridge/runtime.h"
#include "bridge/test_engine.h"
#include "json/json.h"
#include "tools/tool.h"

namespace quillet {
namespace {

Status init_with_caps(Runtime& rt, Capabilities caps) {
  Config config;
  config.engine = "chromium";
  config.cdp_url = "ws://test";
  DevToolsHooks hooks;
  hooks.connect = [caps](std::string_view, const Config&,
                         std::uint64_t) -> Result<std::unique_ptr<Engine>> {
    testing::EngineScript script;
    script.name = "limited";
    script.capabilities = caps;
    return std::unique_ptr<Engine>(std::make_unique<testing::TestEngine>(script));
  };
  return rt.init(config, hooks);
}

// A runtime over a TestEngine that the test reaches through `engine`.
Status init_test_engine(Runtime& rt, testing::TestEngine*& engine) {
  Config config;
  config.engine = "chromium";
  config.cdp_url = "ws://test";
  DevToolsHooks hooks;
  hooks.connect = [&engine](std::string_view, const Config&,
                            std::uint64_t) -> Result<std::unique_ptr<Engine>> {
    auto made = std::make_unique<testing::TestEngine>(testing::EngineScript{});
    engine = made.get();
    return std::unique_ptr<Engine>(std::move(made));
  };
  return rt.init(config, hooks);
}

TEST(ToolDispatch, RefusesUnknownNamesNonObjectParamsAndMissingCapabilitiesWithoutAuditing) {
  Runtime rt;
  ASSERT_TRUE(init_with_caps(rt, Capabilities{}).ok());
  struct Case {
    std::string name;
    Json params;
    EngineError error;
  };
  const std::string huge(10 * 1024 * 1024, 'x');
  const Case cases[] = {
      {"NAVIGATE", Json::object(), err(ErrorKind::InvalidArgument, "unknown tool 'NAVIGATE'")},
      {"navigate ", Json::object(), err(ErrorKind::InvalidArgument, "unknown tool 'navigate '")},
      {"", Json::object(), err(ErrorKind::InvalidArgument, "unknown tool ''")},
      // A huge name is quoted only in part.
      {huge, Json::object(),
       err(ErrorKind::InvalidArgument, "unknown tool '" + std::string(1024, 'x') + "\u2026'")},
      {"NAVIGATE", Json::array(), err(ErrorKind::InvalidArgument, "unknown tool 'NAVIGATE'")},
      // Parameters that are not an object would run the tool as if given none.
      {"close_other_tabs", Json::array({Json{{"tab", 1}}}),
       err(ErrorKind::InvalidArgument, "invalid params: invalid type: sequence, expected a map")},
      {"close_other_tabs", Json(5),
       err(ErrorKind::InvalidArgument,
           "invalid params: invalid type: integer `5`, expected a map")},
      {"close_other_tabs", Json(nullptr),
       err(ErrorKind::InvalidArgument, "invalid params: invalid type: null, expected a map")},
      {"close_other_tabs", Json("x"),
       err(ErrorKind::InvalidArgument,
           "invalid params: invalid type: string \"x\", expected a map")},
      {"screenshot", Json::object(),
       err(ErrorKind::Unsupported,
           "tool 'screenshot' requires a capability the 'limited' engine does not support")},
  };
  for (const Case& c : cases) {
    auto r = rt.tool_call(c.name, c.params);
    ASSERT_FALSE(r.ok()) << c.name.substr(0, 40);
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(rt.audit(), Json::array());

  // Tools that need a capability the engine lacks are neither counted nor listed.
  std::size_t offered = 0;
  for (const Tool& t : tools::registry()) offered += t.requirements.empty() ? 1 : 0;
  EXPECT_EQ(rt.tool_count(), offered);
  EXPECT_EQ(rt.tool_list().size(), offered);
  EXPECT_EQ(rt.status()["tools"], offered);
}

TEST(ToolDispatch, AuditsHandlerSuccessAndFailure) {
  Runtime rt;
  ASSERT_TRUE(rt.init(Config{}).ok());
  EXPECT_EQ(rt.tool_count(), tools::registry().size());
  auto nav = rt.tool_call("navigate", Json{{"url", "https://example.com/"}, {"password", "x"}});
  ASSERT_TRUE(nav.ok()) << nav.error().message;
  auto click = rt.tool_call("click", Json{{"id", "z"}});
  ASSERT_FALSE(click.ok());

  const Json audit = rt.audit();
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(audit[0]["action"], "click");
  EXPECT_EQ(audit[0]["result"], click.error().serialize_value());
  EXPECT_EQ(audit[1]["action"], "navigate");
  EXPECT_TRUE(audit[1]["tab"].is_null());  // no tab was active before the call
  EXPECT_EQ(audit[1]["params"]["password"], "***");
  EXPECT_EQ(audit[1]["result"], Json({{"ok", nav.value()}}));
  EXPECT_EQ(audit[0]["tab"], 1);

  auto replay = rt.tool_call("export_replay", Json::object());
  ASSERT_TRUE(replay.ok());
  const std::string script = replay.value()["script"].get<std::string>();
  EXPECT_NE(
      script.find(
          "b.tool_call(\"navigate\", {\"password\":\"***\",\"url\":\"https://example.com/\"})\n"),
      std::string::npos)
      << script;
  EXPECT_EQ(script.find("click"), std::string::npos);
}

// Once the browser is gone every call that needs it fails at once with the
// loss, instead of answering remembered state, counting nothing or waiting out
// a time-out; the tools that never reach the engine go on working, and status
// shows the loss.
TEST(ToolDispatch, ALostEngineFailsWhatNeedsItAtOnceAndStatusShowsIt) {
  Runtime rt;
  testing::TestEngine* engine = nullptr;
  ASSERT_TRUE(init_test_engine(rt, engine).ok());
  ASSERT_TRUE(rt.open("https://example.com/login").ok());
  rt.clear_audit();
  engine->lost = true;
  const EngineError lost = testing::TestEngine::lost_error();

  const std::pair<const char*, Json> refused[] = {
      {"list_tabs", Json::object()},
      {"get_active_tab", Json::object()},
      {"get_page_title", Json::object()},
      {"search", {{"query", "Sign"}}},
      {"find_elements", {{"selector", "button"}}},
      {"wait_for_text", {{"text", "never"}, {"timeout_ms", 60000}}},
  };
  for (const auto& [name, params] : refused) {
    SCOPED_TRACE(name);
    const auto start = std::chrono::steady_clock::now();
    auto r = rt.tool_call(name, params);
    ASSERT_FALSE(r.ok()) << json::write(r.value());
    EXPECT_EQ(r.error(), lost);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  EXPECT_EQ(rt.audit(), Json::array()) << "refused calls never ran";

  auto done = rt.tool_call("done", Json{{"answer", "stopped"}});
  ASSERT_TRUE(done.ok()) << done.error().message;
  auto replay = rt.tool_call("export_replay", Json::object());
  ASSERT_TRUE(replay.ok()) << replay.error().message;

  const Json status = rt.status();
  EXPECT_EQ(status["error"], lost.serialize_value()["error"]) << json::write(status);
  EXPECT_EQ(status["tabs"], 1) << "the remembered tab is still counted";

  auto snap = rt.snapshot();
  ASSERT_FALSE(snap.ok());
  EXPECT_EQ(snap.error(), lost);
  auto nav = rt.navigate("https://example.com/");
  ASSERT_FALSE(nav.ok());
  EXPECT_EQ(nav.error(), lost);
  auto cleared = rt.clear_state();
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error(), lost);

  engine->lost = false;
  EXPECT_FALSE(rt.status().contains("error"));
}

// A loss while the handler runs: a read that fails is counted as nothing by
// search, and that answer must not pass for the page's.
TEST(ToolDispatch, AConnectionLostDuringACallFailsThatCall) {
  Runtime rt;
  testing::TestEngine* engine = nullptr;
  ASSERT_TRUE(init_test_engine(rt, engine).ok());
  ASSERT_TRUE(rt.open("https://example.com/login").ok());
  rt.clear_audit();
  engine->lose_on_evaluate = true;
  auto r = rt.tool_call("search", Json{{"query", "Sign"}});
  ASSERT_FALSE(r.ok()) << json::write(r.value());
  EXPECT_EQ(r.error(), testing::TestEngine::lost_error());
  const Json audit = rt.audit();
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0]["result"], r.error().serialize_value());
}

TEST(ToolDispatch, AuditMasksWhatTheToolDeclaresSecret) {
  Runtime rt;
  ASSERT_TRUE(rt.init(Config{}).ok());
  const Json calls[] = {
      Json{{"action", "fill_form"}, {"params", Json{{"values", Json{{"a", "alice"}, {"b", 3}}}}}},
      Json{{"action", "cookie_set"},
           {"params", Json{{"domain", "example.com"}, {"name", "n"}, {"value", "v"}}}},
      Json{{"action", "storage_set"}, {"params", Json{{"key", "k"}, {"value", "v"}}}},
      Json{{"action", "storage_get"}, {"params", Json{{"key", "k"}, {"value", "v"}}}},
  };
  // Recorded whether the call succeeds or not: the parameters are masked alike.
  for (const Json& call : calls)
    (void)rt.tool_call(call["action"].get<std::string>(), call["params"]);

  const Json audit = rt.audit();
  ASSERT_EQ(audit.size(), 4u);
  EXPECT_EQ(audit[3]["params"], Json({{"values", Json{{"a", "***"}, {"b", "***"}}}}));
  EXPECT_EQ(audit[2]["params"], Json({{"domain", "example.com"}, {"name", "n"}, {"value", "***"}}));
  EXPECT_EQ(audit[1]["params"], Json({{"key", "k"}, {"value", "***"}}));
  EXPECT_EQ(audit[0]["params"], Json({{"key", "k"}, {"value", "v"}}));
}

TEST(ToolDispatch, CallsRunWhileAnotherThreadReinitialises) {
  Runtime rt;
  ASSERT_TRUE(rt.init(Config{}).ok());
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::atomic<int> calls{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      while (!stop.load()) {
        auto r = rt.tool_call("navigate", Json{{"url", "https://example.com/"}});
        if (!r.ok()) ++failures;
        (void)rt.status();
        (void)rt.get_info();
        ++calls;
      }
    });
  }
  // Each init has to get the kernel lock for writing while four threads keep
  // taking it for reading; a lock that lets new readers overtake a waiting
  // writer keeps init out for minutes.
  const auto started = std::chrono::steady_clock::now();
  int failed_inits = 0;
  for (int i = 0; i < 25; ++i) {
    if (!rt.init(Config{}).ok()) ++failed_inits;
    // At most four rounds were under way when init returned, so eight more
    // finished rounds include calls that ran wholly on the new kernel.
    const int before = calls.load();
    while (calls.load() < before + 8) std::this_thread::yield();
  }
  const auto elapsed = std::chrono::steady_clock::now() - started;
  stop = true;
  for (auto& t : callers) t.join();
  EXPECT_EQ(failed_inits, 0);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_LT(elapsed, std::chrono::seconds(30));
  // A call counted above may have finished on the kernel before the last
  // init; this one is sure to land on the last kernel.
  ASSERT_TRUE(rt.tool_call("navigate", Json{{"url", "https://example.com/"}}).ok());
  // The last kernel's log, newest first, numbers its records without gaps
  // down to 1 (unless it filled up and dropped the oldest).
  const Json audit = rt.audit();
  ASSERT_FALSE(audit.empty());
  const std::uint64_t newest = audit[0]["seq"].get<std::uint64_t>();
  for (std::size_t i = 0; i < audit.size(); ++i) {
    EXPECT_EQ(audit[i]["seq"], newest - i);
  }
  if (audit.size() < AuditLog::kCapacity) {
    EXPECT_EQ(newest, audit.size());
  }
}

}  // namespace
}  // namespace quillet
