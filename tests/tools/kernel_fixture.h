// A kernel over a test engine of the tools' tests, and the checks they share.
//
// `KernelTest<EngineT>` builds a `Kernel` that owns a fresh `EngineT` (a
// forwarding layer over an in-memory engine, reached through `inner()`);
// `call` goes through Kernel::tool_call like a host's call, while `open` and
// `element` act on the in-memory engine directly, so they leave no audit entry.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/kernel.h"
#include "config/config.h"
#include "engine/engine.h"
#include "json/json.h"

namespace quillet::testing {

// The in-memory engine's built-in pages most tool cases start from.
inline constexpr const char* kLogin = "https://example.com/login";
inline constexpr const char* kWelcome = "https://example.com/";

template <class EngineT>
class KernelTest : public ::testing::Test {
 protected:
  KernelTest() {
    auto engine = std::make_unique<EngineT>();
    engine_ = engine.get();
    kernel_ = std::make_unique<Kernel>(std::move(engine), Config{});
  }

  Result<Json> call(std::string_view tool, const Json& params = Json::object()) {
    return kernel_->tool_call(tool, params);
  }
  // Parses the parameters from JSON text, the way hosts pass them.
  Result<Json> call_text(std::string_view tool, std::string_view params_text) {
    Result<Json> params = json::parse(params_text);
    EXPECT_TRUE(params.ok()) << params_text;
    return call(tool, params.ok() ? params.value() : Json::object());
  }
  // Opens an active tab straight on the engine (no audit entry).
  TabId open(const std::string& url) {
    TabOptions options;
    options.activate = true;
    Result<TabId> tab = engine_->inner().new_tab(url, options);
    EXPECT_TRUE(tab.ok());
    return tab.ok() ? tab.value() : 0;
  }
  // The snapshot value of the element with the letter on the tab.
  Json element(TabId tab, char letter) {
    Result<Snapshot> snap = engine_->inner().snapshot(tab);
    EXPECT_TRUE(snap.ok());
    for (const SnapshotElement& el : snap->interactive) {
      if (el.id == static_cast<char32_t>(letter)) return el.serialize_value();
    }
    return nullptr;
  }
  std::vector<TabId> tab_ids() {
    std::vector<TabId> ids;
    for (const TabInfo& info : engine_->inner().list_tabs()) ids.push_back(info.id);
    return ids;
  }

  EngineT& engine() { return *engine_; }
  Kernel& kernel() { return *kernel_; }

  EngineT* engine_ = nullptr;
  std::unique_ptr<Kernel> kernel_;
};

// Answers are compared as written, so 100.0 and 100 differ and key order shows.
inline void expect_written(const Result<Json>& r, std::string_view written) {
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(json::write(r.value()), written);
}

// Checks a failed call's kind and message.
inline void expect_error(const Result<Json>& r, ErrorKind kind, const std::string& message) {
  ASSERT_FALSE(r.ok()) << "answered " << json::write(r.value());
  EXPECT_EQ(r.error().kind, kind) << r.error().message;
  EXPECT_EQ(r.error().message, message);
}

}  // namespace quillet::testing
