/*
 * Drives Runtime through its public calls: before init, across re-init and shutdown, and through
 * tabs, frame streams, state clearing, callbacks and profiles. A test either inits with a default
 * Config, which selects the in-memory mock engine, or uses init_test, which puts a scripted
 * TestEngine behind the connect hook to force failures and count engine calls. Effects are then
 * read back through the returned value, status() and audit(). Callback registrations and the view
 * table are not tied to one Runtime, so they carry over from one runtime to the next within the
 * process.
 */
#include "bridge/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "bridge/test_engine.h"

namespace quillet {
namespace {

const EngineError kNotInitialized = err(ErrorKind::NotInitialized, "kernel not initialized");

// Initialises `rt` over a test engine; `engine` receives it (owned by the kernel).
Status init_test(Runtime& rt, testing::EngineScript script, testing::TestEngine** engine = nullptr,
                 std::function<void(Config&)> adjust = {}) {
  Config config;
  // "chromium" with a cdp_url leads straight to the connect hook. The URL only has to be present,
  // since the hook below ignores it.
  config.engine = "chromium";
  config.cdp_url = "ws://test";
  // Runs after the defaults are set, so a test can override any of them.
  if (adjust) adjust(config);
  DevToolsHooks hooks;
  hooks.connect = [script, engine](std::string_view, const Config&,
                                   std::uint64_t) -> Result<std::unique_ptr<Engine>> {
    auto e = std::make_unique<testing::TestEngine>(script);
    // The raw pointer is taken before ownership moves on. It is valid only while the kernel that
    // owns the engine lives, so it must not be used after a shutdown or a re-init.
    if (engine != nullptr) *engine = e.get();
    return std::unique_ptr<Engine>(std::move(e));
  };
  return rt.init(config, hooks);
}

template <class R>
std::optional<EngineError> error_of(const R& r) {
  // Reduces a Result or Status of any value type to its error, so that operations with different
  // return types fit into one table.
  if (r.ok()) return std::nullopt;
  return r.error();
}

TEST(RuntimeBeforeInit, AnswersTheUninitialisedForms) {
  Runtime rt;
  EXPECT_FALSE(rt.is_initialized());
  EXPECT_EQ(rt.status(), Json({{"initialized", false}}));
  EXPECT_EQ(rt.tool_count(), 0u);
  // Without a kernel the tool list is null, while the audit log is an empty array; callers can see
  // the difference.
  EXPECT_TRUE(rt.tool_list().is_null());
  EXPECT_EQ(rt.audit(), Json::array());
  EXPECT_FALSE(rt.get_view().has_value());
  // Both calls are accepted without a kernel and leave the runtime uninitialised.
  rt.clear_audit();
  rt.shutdown();
  EXPECT_FALSE(rt.is_initialized());

  const std::vector<std::pair<const char*, std::function<std::optional<EngineError>()>>> ops = {
      {"open", [&] { return error_of(rt.open("https://a.test")); }},
      {"navigate", [&] { return error_of(rt.navigate("https://a.test")); }},
      {"snapshot", [&] { return error_of(rt.snapshot()); }},
      {"screenshot", [&] { return error_of(rt.screenshot()); }},
      {"set_viewport", [&] { return error_of(rt.set_viewport(10, 10)); }},
      {"start_frame_stream", [&] { return error_of(rt.start_frame_stream(1, {})); }},
      {"stop_frame_stream", [&] { return error_of(rt.stop_frame_stream(1)); }},
      {"clear_state", [&] { return error_of(rt.clear_state()); }},
      {"tool_call", [&] { return error_of(rt.tool_call("navigate", Json::object())); }},
      {"session_save", [&] { return error_of(rt.session_save("/tmp/quillet-never-written")); }},
      {"ensure_tab", [&] { return error_of(rt.ensure_tab()); }},
  };
  // Each operation must give the very same error, kind and message, whatever its arguments.
  for (const auto& [name, op] : ops) EXPECT_EQ(op(), kNotInitialized) << name;

  // get_info answers even without a kernel: version and platform are filled in, and the rest keeps
  // the defaults of KernelInfo.
  const KernelInfo info = rt.get_info();
  KernelInfo expected;
  expected.version = "0.1.2";
  expected.platform = std::string(build_platform());
  EXPECT_EQ(info, expected);
  // Comparing the written text pins the order of the keys as well as their values, and shows that
  // a missing active tab is written as null.
  EXPECT_EQ(
      json::write(info.serialize()),
      R"({"version":"0.1.2","platform":")" + expected.platform +
          R"(","engine":"","initialized":false,"tabs":0,"active_tab":null,"profiles":0,"tools":0})");
}

TEST(RuntimeInfo, ReportsTheBuildPlatform) {
#if defined(__linux__)
  EXPECT_EQ(build_platform(), "linux");
#elif defined(__APPLE__)
  EXPECT_EQ(build_platform(), "macos");
#endif
}

TEST(RuntimeStatus, FreshKernelReportsEngineProfileAndMode) {
  Runtime rt;
  Config config;
  // Hosted is not the default mode, so finding it in the status shows that it came from this
  // config.
  config.rendering_mode = RenderingMode::Hosted;
  ASSERT_TRUE(rt.init(config).ok());
  EXPECT_TRUE(rt.is_initialized());
  const Json status = rt.status();
  Json expected = Json::parse(R"({"active_tab":null,"engine":"mock","profiles":[
      {"context":null,"created_ms":0,"engine":"mock","id":1,"incognito":false,"name":"default",
       "storage_path":null,"user_agent":null}],"rendering_mode":"hosted","tabs":0,"version":"0.1.2"})");
  // Taken from the runtime instead of being written out, so adding a tool does not break this
  // test.
  expected["tools"] = rt.tool_count();
  EXPECT_EQ(status, expected);

  ASSERT_TRUE(rt.open("https://example.com/").ok());
  // With a kernel running, the change must reach both the kernel's status and the runtime's own
  // config, which are checked separately below.
  rt.set_rendering_mode(RenderingMode::Headless);
  const KernelInfo info = rt.get_info();
  EXPECT_EQ(info.engine, "mock");
  EXPECT_TRUE(info.initialized);
  EXPECT_EQ(info.tabs, 1u);
  EXPECT_EQ(info.active_tab, 1u);
  EXPECT_EQ(info.profiles, 1u);
  EXPECT_EQ(info.tools, rt.tool_count());
  EXPECT_EQ(rt.status()["rendering_mode"], "headless");
  EXPECT_EQ(rt.config().rendering_mode, RenderingMode::Headless);
  const Json value = info.serialize_value();
  EXPECT_EQ(value["active_tab"], 1u);
  EXPECT_EQ(value["platform"], build_platform());
}

TEST(RuntimeLifecycle, RenderingModeChangesTheRuntimeCopyWithoutAKernel) {
  Runtime rt;
  rt.set_rendering_mode(RenderingMode::Hosted);
  EXPECT_EQ(rt.config().rendering_mode, RenderingMode::Hosted);
}

TEST(RuntimeLifecycle, FailedInitKeepsThePreviousKernel) {
  Runtime rt;
  ASSERT_TRUE(rt.init(Config{}).ok());
  ASSERT_TRUE(rt.open("https://example.com/").ok());
  Config bad;
  bad.engine = "nope";
  // Differs from the running mode on purpose: if a failed init copied any of its config, the last
  // check would find Hosted.
  bad.rendering_mode = RenderingMode::Hosted;
  const Status s = rt.init(bad);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::InvalidArgument);
  EXPECT_TRUE(rt.is_initialized());
  // The tab and the audit entry made by the earlier open are still there, so the old kernel was
  // kept and not rebuilt.
  EXPECT_EQ(rt.status()["tabs"], 1);
  EXPECT_EQ(rt.audit().size(), 1u);
  EXPECT_EQ(rt.config().engine, "mock");
  EXPECT_EQ(rt.config().rendering_mode, RenderingMode::Headless);
}

TEST(RuntimeLifecycle, ReinitStartsAFreshKernelAndShutdownDropsIt) {
  Runtime rt;
  ASSERT_TRUE(rt.init(Config{}).ok());
  ASSERT_TRUE(rt.open("https://example.com/").ok());
  // Init again without a shutdown in between: the new kernel replaces the old one along with its
  // tabs and audit log.
  ASSERT_TRUE(rt.init(Config{}).ok());
  EXPECT_EQ(rt.status()["tabs"], 0);
  EXPECT_EQ(rt.audit(), Json::array());
  EXPECT_EQ(rt.status()["profiles"].size(), 1u);

  ASSERT_TRUE(rt.open("https://example.com/").ok());
  // Numbering starts again at 1, although the previous kernel had already logged an open.
  EXPECT_EQ(rt.audit()[0]["seq"], 1);
  rt.shutdown();
  EXPECT_FALSE(rt.is_initialized());
  EXPECT_FALSE(rt.get_view().has_value());
  EXPECT_EQ(rt.status(), Json({{"initialized", false}}));
  ASSERT_TRUE(rt.init(Config{}).ok());
  EXPECT_EQ(rt.status()["tabs"], 0);
}

TEST(RuntimeOperations, OpenAnswersAndAuditsTheTab) {
  Runtime rt;
  ASSERT_TRUE(rt.init(Config{}).ok());
  auto opened = rt.open("https://example.com/");
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened.value()["tab"], 1);
  // Exactly tab, title and url. The last two are checked only for their type, so the test does not
  // depend on what the engine reports for the page.
  EXPECT_EQ(opened.value().size(), 3u);
  EXPECT_TRUE(opened.value()["title"].is_string());
  EXPECT_TRUE(opened.value()["url"].is_string());
  const Json entry = rt.audit()[0];
  EXPECT_EQ(entry["action"], "open");
  EXPECT_EQ(entry["tab"], 1);
  EXPECT_EQ(entry["params"], Json({{"url", "https://example.com/"}}));
  // The audit entry keeps only the tab id of the result, not the title or url that the caller
  // receives.
  EXPECT_EQ(entry["result"], Json::parse(R"({"ok":{"tab":1}})"));
}

TEST(RuntimeOperations, FailedOpenIsAuditedWithoutATab) {
  Runtime rt;
  testing::EngineScript script;
  script.fail_new_tab = true;
  ASSERT_TRUE(init_test(rt, script).ok());
  auto opened = rt.open("https://example.com/");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), err(ErrorKind::Navigation, "cannot open https://example.com/"));
  const Json entry = rt.audit()[0];
  // No tab came into being, so the entry has null here, while the error is logged with its kind in
  // lower case.
  EXPECT_TRUE(entry["tab"].is_null());
  EXPECT_EQ(entry["result"],
            Json::parse(
                R"({"error":{"kind":"navigation","message":"cannot open https://example.com/"}})"));
}

TEST(RuntimeOperations, NavigateOpensACurrentTabFirst) {
  Runtime rt;
  ASSERT_TRUE(rt.init(Config{}).ok());
  // No tab exists yet, so navigate has to open one itself. Its reply does not name that tab; the
  // status below shows it as tab 1.
  auto nav = rt.navigate("https://example.com/");
  ASSERT_TRUE(nav.ok()) << nav.error().message;
  EXPECT_EQ(nav.value()["ok"], true);
  EXPECT_FALSE(nav.value().contains("tab"));
  EXPECT_EQ(nav.value()["url"], "https://example.com/");
  EXPECT_EQ(rt.status()["tabs"], 1);
  EXPECT_EQ(rt.status()["active_tab"], 1);
  EXPECT_EQ(rt.audit(), Json::array());  // navigate is not audited

  auto snap = rt.snapshot();
  ASSERT_TRUE(snap.ok());
  EXPECT_EQ(snap->url, "https://example.com/");
  ASSERT_TRUE(rt.set_viewport(320, 200).ok());
  auto shot = rt.screenshot();
  ASSERT_TRUE(shot.ok());
  EXPECT_EQ(shot->width, 320u);
  // Four bytes per pixel without row padding: 320 * 200 * 4 = 256000 bytes.
  EXPECT_EQ(shot->rgba.size(), 320u * 200u * 4u);
}

TEST(RuntimeOperations, FrameStreamsAnswerForTheGivenTab) {
  Runtime rt;
  ASSERT_TRUE(rt.init(Config{}).ok());
  // Tab 9 was never opened. The message shows the id in its wrapped form, TabId(9).
  auto missing = rt.start_frame_stream(9, FrameStreamOptions{5, 0, 0, "png"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), err(ErrorKind::TabNotFound, "tab TabId(9) not found"));

  // Shared with the callback, which holds its own reference, so the counter stays valid if the
  // registration outlives this test.
  auto frames = std::make_shared<std::atomic<int>>(0);
  rt.register_frame_callback(FrameCallback([frames](TabId, const ViewFrame&) { ++*frames; }));
  ASSERT_TRUE(rt.open("https://example.com/").ok());
  auto started = rt.start_frame_stream(1, FrameStreamOptions{50, 0, 0, "png"});
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(started.value(), Json::parse(R"({"fps":50,"started":true,"tab":1})"));
  // Frames arrive on their own schedule, so the test polls. At 50 fps one is due about every 20
  // ms, and the five seconds only bound a failure.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (*frames == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(*frames, 0);
  EXPECT_EQ(rt.stop_frame_stream(1).value(), Json::parse(R"({"stopped":true,"tab":1})"));
}

TEST(RuntimeOperations, ClearStateKeepsOnlyTheActiveTab) {
  Runtime rt;
  ASSERT_TRUE(rt.init(Config{}).ok());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(rt.open("https://example.com/").ok());
  // The third tab is active; the two others are closed.
  auto cleared = rt.clear_state();
  ASSERT_TRUE(cleared.ok());
  EXPECT_EQ(
      cleared.value(),
      Json::parse(
          R"({"cleared":true,"closed_tabs":2,"cookies_cleared":true,"storage_cleared":true})"));
  // The surviving tab keeps its id 3; tabs are not renumbered when others close.
  EXPECT_EQ(rt.status()["tabs"], 1);
  EXPECT_EQ(rt.status()["active_tab"], 3);
}

TEST(RuntimeOperations, ClearStateReportsCookiesClearedEvenWhenDeletionFails) {
  Runtime rt;
  testing::EngineScript script;
  script.fail_delete_cookies = true;
  ASSERT_TRUE(init_test(rt, script).ok());
  auto cleared = rt.clear_state();
  ASSERT_TRUE(cleared.ok());
  // The reply says true although the engine was scripted to fail the deletion, so this field does
  // not prove that the cookies are gone.
  EXPECT_EQ(cleared.value()["cookies_cleared"], true);
  EXPECT_EQ(cleared.value()["closed_tabs"], 0);
  EXPECT_EQ(rt.status()["tabs"], 1);  // the current-tab rule opened one
}

TEST(RuntimeCallbacks, EventCallbackRegisteredBeforeInitReachesTheCurrentTab) {
  auto events = std::make_shared<std::atomic<int>>(0);
  Runtime rt;
  rt.register_event_callback(EventCallback([events](TabId, const PageEvent&) { ++*events; }));
  ASSERT_TRUE(rt.init(Config{}).ok());
  ASSERT_TRUE(rt.navigate("https://example.com/").ok());
  // Only growth is checked, not an exact number, because one navigation may deliver several
  // events.
  EXPECT_GT(*events, 0);

  // A second runtime initialised later takes the registration over.
  const int before = *events;
  // The first runtime is still alive here. The callback was never registered on this one, yet its
  // navigation must be counted.
  Runtime other;
  ASSERT_TRUE(other.init(Config{}).ok());
  ASSERT_TRUE(other.navigate("https://example.com/").ok());
  EXPECT_GT(*events, before);

  // Shutdown keeps the slot: a later init and navigation still deliver.
  rt.shutdown();
  ASSERT_TRUE(rt.init(Config{}).ok());
  // Read after the re-init, so only events from the navigation that follows can raise the count.
  const int again = *events;
  ASSERT_TRUE(rt.navigate("https://example.com/").ok());
  EXPECT_GT(*events, again);
}

TEST(RuntimeCallbacks, SecondViewTableIsRefused) {
  auto first = std::make_shared<int>(1);
  // The first registration in the process wins and there is no replacement, so this test relies on
  // no table having been registered before it.
  const Status s1 = register_webview_ops(first);
  const Status s2 = register_webview_ops(std::make_shared<int>(2));
  EXPECT_TRUE(s1.ok());
  ASSERT_FALSE(s2.ok());
  EXPECT_EQ(s2.error(), err(ErrorKind::Plugin, "WebViewOps already registered"));
  // The refused call must leave the first table in place; this compares the pointer, not the
  // number behind it.
  EXPECT_EQ(registered_webview_ops(), first);
  // Init still works with a table registered.
  Runtime rt;
  EXPECT_TRUE(rt.init(Config{}).ok());
}

TEST(RuntimeProfiles, TabOpeningFollowsContextsAndIsolation) {
  struct Case {
    const char* name;
    std::optional<std::string> browser_context_id;
    bool isolated;
    // What the engine answers when asked to adopt browser_context_id; empty means it refuses.
    std::optional<ContextId> adopt_answer;
    // How many context creations fail before one succeeds; with -1 none succeeds.
    int create_failures;
    ContextId created;
    // After two opens:
    int adopt_calls, create_calls, new_tab_calls, in_context_calls;
    // The context the profile ends up with, also expected as the last one used for a tab; empty
    // when tabs open without a context.
    std::optional<ContextId> profile_context;
    // Lower bound for both opens together, which makes the pauses between creation attempts
    // visible.
    std::chrono::milliseconds at_least;
  };
  using std::chrono::milliseconds;
  // A context is obtained once and then reused: in "adopted once" the first open adopts context 5
  // and the second asks nothing, giving 1 adopt call and 2 tabs in context. A refusal is not
  // remembered, so "adoption refused" asks twice. In "isolation impossible" each open tries three
  // times, 6 calls in all, then opens a plain tab; 600 ms fits two 150 ms pauses per open. If both
  // settings are present, adoption is tried first and isolation only after a refusal.
  const Case cases[] = {
      {"plain", std::nullopt, false, std::nullopt, 0, 0, 0, 0, 2, 0, std::nullopt, milliseconds(0)},
      {"adopted once", "ctx-1", false, 5u, 0, 0, 1, 0, 0, 2, 5u, milliseconds(0)},
      {"adoption refused", "ctx-1", false, std::nullopt, 0, 0, 2, 0, 2, 0, std::nullopt,
       milliseconds(0)},
      {"isolated", std::nullopt, true, std::nullopt, 0, 7, 0, 1, 0, 2, 7u, milliseconds(0)},
      {"isolated after one failure", std::nullopt, true, std::nullopt, 1, 7, 0, 2, 0, 2, 7u,
       milliseconds(150)},
      {"isolation impossible", std::nullopt, true, std::nullopt, -1, 0, 0, 6, 2, 0, std::nullopt,
       milliseconds(600)},
      {"refused adoption falls back to isolation", "ctx-1", true, std::nullopt, 0, 3, 1, 1, 0, 2,
       3u, milliseconds(0)},
  };
  for (const Case& c : cases) {
    Runtime rt;
    testing::EngineScript script;
    script.adopt_answer = c.adopt_answer;
    script.create_context_failures = c.create_failures;
    script.created_context = c.created;
    testing::TestEngine* engine = nullptr;
    ASSERT_TRUE(init_test(rt, script, &engine, [&](Config& config) {
                  config.browser_context_id = c.browser_context_id;
                  config.isolated_profiles = c.isolated;
                }).ok());
    // The clock starts after init, so only the two opens count towards the bound.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(rt.open("https://example.com/").ok()) << c.name;
    ASSERT_TRUE(rt.open("https://example.com/").ok()) << c.name;
    // Only a minimum is checked, so a slow machine cannot make this fail.
    EXPECT_GE(std::chrono::steady_clock::now() - start, c.at_least) << c.name;
    EXPECT_EQ(engine->adopt_calls, c.adopt_calls) << c.name;
    EXPECT_EQ(engine->create_context_calls, c.create_calls) << c.name;
    EXPECT_EQ(engine->new_tab_calls, c.new_tab_calls) << c.name;
    EXPECT_EQ(engine->new_tab_in_context_calls, c.in_context_calls) << c.name;
    if (c.profile_context) {
      EXPECT_EQ(engine->last_context, *c.profile_context) << c.name;
    }
    // The profile is the same for both opens, and its context is what lets the second open skip
    // adoption or creation.
    const Json context = rt.status()["profiles"][0]["context"];
    EXPECT_EQ(context, c.profile_context ? Json(*c.profile_context) : Json(nullptr)) << c.name;
  }
}

}  // namespace
}  // namespace quillet
