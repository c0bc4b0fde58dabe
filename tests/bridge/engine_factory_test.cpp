/*
 * Checks how create_engine turns a Config into an engine or an exact error, and which stderr lines
 * Runtime::init writes when QUILLET_LOG is set. Most selection cases run over RecordingHooks,
 * whose callbacks replace connecting to, finding and launching a browser, so the outcome follows
 * from the struct's flags and not from the machine. A hook that succeeds hands back a mock engine,
 * so the tests tell the paths apart by the recorded timeouts and launch paths. The environment
 * variable and the stderr capture are process-wide, so each test that uses them undoes both before
 * it ends.
 */
#include "bridge/engine_factory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "bridge/runtime.h"
#include "engines/cdp/cdp_engine.h"

namespace quillet {
namespace {

// The default timeout of 0 lies below the minimums that the browser selections apply, so a case
// that leaves it out sees the minimum itself.
Config with_engine(std::string name, std::optional<std::string> cdp_url = std::nullopt,
                   std::uint64_t timeout = 0) {
  Config c;
  c.engine = std::move(name);
  c.cdp_url = std::move(cdp_url);
  c.command_timeout_ms = timeout;
  return c;
}

// Hooks that record what they were asked and then fail or answer the mock.
struct RecordingHooks {
  std::vector<std::uint64_t> connect_timeouts;
  std::vector<std::string> launched;
  // While this is false, connect fails with a Navigation error, but only after the timeout has
  // been recorded, so refused attempts still count.
  bool connect_ok = false;
  // Empty means that no browser is installed; otherwise this is the path find_chromium reports.
  std::optional<std::string> found;
  bool launch_ok = false;

  // The callbacks capture `this`, so the struct must stay in place for as long as the returned
  // hooks are used. They read the flags when called, not when built.
  DevToolsHooks hooks() {
    DevToolsHooks h;
    h.connect = [this](std::string_view, const Config&,
                       std::uint64_t timeout) -> Result<std::unique_ptr<Engine>> {
      connect_timeouts.push_back(timeout);
      if (!connect_ok) return err(ErrorKind::Navigation, "connection refused");
      return create_engine(with_engine("mock"), nullptr);
    };
    h.find_chromium = [this] { return found; };
    h.launch_and_connect = [this](std::string path,
                                  const Config&) -> Result<std::unique_ptr<Engine>> {
      // Recorded before the outcome is decided, so failed launches show up in the list too.
      launched.push_back(path);
      if (!launch_ok)
        return err(ErrorKind::Navigation, "bundled chromium debug endpoint not ready");
      return create_engine(with_engine("mock"), nullptr);
    };
    return h;
  }
};

TEST(EngineSelection, NamesThatBuildNoEngineFailAsSpecified) {
  struct Case {
    Config config;
    ErrorKind kind;
    std::string message;
  };
  // Starts with the closing quote of the engine name, so each case only prepends "unknown engine
  // '" and the name it passed.
  const std::string expected_list =
      "' (expected mock | bundled | chromium | cef | webview | webkit | auto)";
  // Names are matched exactly: a capital letter or a leading space makes "mock" unknown. The last
  // three names are recognised but not built in, which is Unsupported and not InvalidArgument.
  const Case cases[] = {
      {with_engine(""), ErrorKind::InvalidArgument, "unknown engine '" + expected_list},
      {with_engine("Mock"), ErrorKind::InvalidArgument, "unknown engine 'Mock" + expected_list},
      {with_engine(" mock"), ErrorKind::InvalidArgument, "unknown engine ' mock" + expected_list},
      {with_engine("chromium"), ErrorKind::InvalidArgument,
       "engine 'chromium' requires config.cdp_url (a devtools ws endpoint)"},
      {with_engine("cef"), ErrorKind::Unsupported,
       "engine 'cef' not compiled (enable feature engine-cef)"},
      {with_engine("webview"), ErrorKind::Unsupported,
       "engine 'webview'/'webkit' not compiled (enable feature engine-webview)"},
      {with_engine("webkit"), ErrorKind::Unsupported,
       "engine 'webview'/'webkit' not compiled (enable feature engine-webview)"},
  };
  RecordingHooks recording;
  for (const Case& c : cases) {
    // Both sets of hooks must give the same error, which shows that these failures do not depend
    // on the hooks.
    for (const DevToolsHooks& hooks : {default_devtools_hooks(), recording.hooks()}) {
      auto engine = create_engine(c.config, nullptr, hooks);
      ASSERT_FALSE(engine.ok()) << c.config.engine;
      EXPECT_EQ(engine.error(), err(c.kind, c.message)) << c.config.engine;
    }
  }
  // The "chromium" case has no cdp_url and is refused before the connect hook is reached.
  EXPECT_TRUE(recording.connect_timeouts.empty());

  // "bundled" without a browser on the machine.
  auto bundled = create_engine(with_engine("bundled"), nullptr, recording.hooks());
  ASSERT_FALSE(bundled.ok());
  EXPECT_EQ(bundled.error(),
            err(ErrorKind::Io, "bundled chromium not found; run scripts/fetch-chromium.sh"));
}

TEST(EngineSelection, MockNeedsNothing) {
  auto engine = create_engine(with_engine("mock"), nullptr, DevToolsHooks{});
  ASSERT_TRUE(engine.ok());
  EXPECT_EQ(engine.value()->name(), "mock");
}

TEST(EngineSelection, ChromiumRaisesTheClientTimeOutToFiveSeconds) {
  // Pairs of given and used timeout in milliseconds. The larger of the given value and 5000 wins:
  // 3000 becomes 5000, while 5001 stays as it is.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 5000}, {3000, 5000}, {5000, 5000}, {5001, 5001}, {20000, 20000}};
  for (const auto& [given, used] : cases) {
    // A fresh recorder for each pair, so the list compared below holds exactly one timeout.
    RecordingHooks recording;
    auto engine =
        create_engine(with_engine("chromium", "ws://x", given), nullptr, recording.hooks());
    ASSERT_FALSE(engine.ok());
    EXPECT_EQ(engine.error(), err(ErrorKind::Navigation, "connection refused"));
    EXPECT_EQ(recording.connect_timeouts, std::vector<std::uint64_t>{used}) << given;
  }
}

TEST(EngineSelection, BundledPassesTheLaunchOutcomeOn) {
  RecordingHooks recording;
  recording.found = "/opt/browser";
  auto failed = create_engine(with_engine("bundled"), nullptr, recording.hooks());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "bundled chromium debug endpoint not ready");
  // Only the launch flag changes, so the second call finds the same path and now gets an engine.
  recording.launch_ok = true;
  EXPECT_TRUE(create_engine(with_engine("bundled"), nullptr, recording.hooks()).ok());
  EXPECT_EQ(recording.launched, (std::vector<std::string>{"/opt/browser", "/opt/browser"}));
}

TEST(EngineSelection, AutoFallsThroughToTheInMemoryEngine) {
  // Endpoint refused, browser found but not attachable: the in-memory engine.
  RecordingHooks recording;
  recording.found = "/opt/browser";
  ::testing::internal::CaptureStderr();
  ::setenv("QUILLET_LOG", "1", 1);
  auto engine = create_engine(with_engine("auto", "ws://x", 0), nullptr, recording.hooks());
  ::unsetenv("QUILLET_LOG");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(engine.ok());
  // Both attach hooks fail here, so this mock can only be the fallback and not an engine handed
  // back by a hook.
  EXPECT_EQ(engine.value()->name(), "mock");
  // "auto" has a lower minimum than "chromium": 0 becomes 3000, not 5000.
  EXPECT_EQ(recording.connect_timeouts, std::vector<std::uint64_t>{3000});
  EXPECT_EQ(recording.launched.size(), 1u);

  RecordingHooks larger;
  (void)create_engine(with_engine("auto", "ws://x", 4000), nullptr, larger.hooks());
  // 4000 is above the minimum for "auto" and passes unchanged, although "chromium" would raise it
  // to 5000.
  EXPECT_EQ(larger.connect_timeouts, std::vector<std::uint64_t>{4000});

  // No endpoint and no browser: no hook is asked to attach.
  RecordingHooks nothing;
  EXPECT_TRUE(create_engine(with_engine("auto"), nullptr, nothing.hooks()).ok());
  EXPECT_TRUE(nothing.connect_timeouts.empty());
  EXPECT_TRUE(nothing.launched.empty());
}

TEST(EngineSelection, ChromiumPassesTheConnectionErrorOn) {
  // Nothing listens on port 1: the DevTools engine's own error comes back.
  const std::string endpoint = "ws://127.0.0.1:1/devtools/browser/none";
  auto engine = create_engine(with_engine("chromium", endpoint), nullptr);
  ASSERT_FALSE(engine.ok());
  // Connecting directly with the timeout the factory would use gives the reference error, so the
  // test need not spell out its text.
  auto direct = CdpEngine::connect(endpoint, Config{}, kChromiumMinTimeoutMs);
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(engine.error(), direct.error());
  EXPECT_EQ(engine.error().kind, ErrorKind::Navigation);
}

TEST(EngineSelection, SelectionsWithoutAHookSayThisBuildCannotReachABrowser) {
  for (const char* name : {"chromium", "bundled"}) {
    // The URL gets "chromium" past its missing-endpoint check, so the absent hook is what fails.
    auto engine = create_engine(with_engine(name, "ws://127.0.0.1:9/"), nullptr, DevToolsHooks{});
    ASSERT_FALSE(engine.ok());
    EXPECT_EQ(engine.error().kind, ErrorKind::Unsupported) << name;
    EXPECT_NE(engine.error().message.find(name), std::string::npos);
  }
}

TEST(Diagnostics, InitWritesItsLinesOnlyWhenAskedExactly) {
  struct Case {
    const char* value;  // null: unset
    RenderingMode mode;
    const char* expected;
  };
  // Only the exact value "1" turns the lines on; "true", "0" and a padded " 1" stay silent.
  const Case cases[] = {
      {"1", RenderingMode::Headless,
       "[quillet] init: engine=mock, mode=Headless\n[quillet] engine 'mock'\n"},
      {"1", RenderingMode::Hosted,
       "[quillet] init: engine=mock, mode=Hosted\n[quillet] engine 'mock'\n"},
      {"true", RenderingMode::Headless, ""},
      {"0", RenderingMode::Headless, ""},
      {" 1", RenderingMode::Headless, ""},
      {nullptr, RenderingMode::Headless, ""},
  };
  for (const Case& c : cases) {
    Runtime rt;
    Config config;
    config.rendering_mode = c.mode;
    ::testing::internal::CaptureStderr();
    if (c.value != nullptr) ::setenv("QUILLET_LOG", c.value, 1);
    const Status s = rt.init(config);
    (void)rt.status();
    // Status and shutdown run inside the capture, so the comparison also shows that they write
    // nothing.
    rt.shutdown();
    ::unsetenv("QUILLET_LOG");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected)
        << (c.value ? c.value : "(unset)");
    EXPECT_TRUE(s.ok());
  }
  // A failed selection after the init line writes nothing more.
  Runtime rt;
  ::testing::internal::CaptureStderr();
  ::setenv("QUILLET_LOG", "1", 1);
  EXPECT_FALSE(rt.init(with_engine("cef")).ok());
  ::unsetenv("QUILLET_LOG");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[quillet] init: engine=cef, mode=Headless\n");
}

}  // namespace
}  // namespace quillet
