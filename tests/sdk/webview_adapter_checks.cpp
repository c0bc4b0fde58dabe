// The host view adapter over a fake host table that records what it was
// called with and what it was asked to release.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/webview_adapter.h"

namespace quillet {
namespace {

// What the fake host saw. One test runs at a time, so plain globals do.
struct HostLog {
  // The free functions, native_view and dispatch_event add no entry here; they are seen through
  // freed, the returned value and last_event instead.
  std::vector<std::string> calls;
  std::string last_url;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Both free functions append here, so texts and pixel buffers share one list. The addresses
  // serve only for comparing and counting, since an evaluate text is already gone once it is
  // listed.
  std::vector<const void*> freed;
  // The last text evaluate handed out; a host that registers no free
  // function keeps it, so it is the host's to release.
  char* handed = nullptr;
  std::string evaluate_answer = "42";
  bool evaluate_null = false;
  std::int64_t create_answer = 7;
  std::int64_t native_answer = 99;
  std::uint32_t shot_width = 2;
  std::uint32_t shot_height = 1;
  bool shot_null = false;
  // Eight bytes match the default size: 2 x 1 pixels at 4 bytes each. A test that changes
  // shot_width or shot_height changes only the claim, not this buffer.
  std::vector<std::uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  std::string last_event;
};
// The table holds plain C function pointers with no context argument, so the fakes can reach their
// state only through a global.
HostLog host;

std::int64_t fake_create(const char* url, std::uint32_t width, std::uint32_t height) {
  host.calls.push_back("create");
  host.last_url = url;
  host.width = width;
  host.height = height;
  return host.create_answer;
}
void fake_destroy(std::int64_t) { host.calls.push_back("destroy"); }
// strdup allocates with malloc, which is why the text must end in free, either in
// fake_evaluate_free or in the test itself. The null path returns before handed is set, so handed
// then keeps its earlier value.
char* fake_evaluate(std::int64_t, const char* script) {
  host.calls.push_back(std::string("evaluate ") + script);
  if (host.evaluate_null) return nullptr;
  host.handed = strdup(host.evaluate_answer.c_str());
  return host.handed;
}
void fake_evaluate_free(char* text) {
  host.freed.push_back(text);
  free(text);
}
void fake_navigate(std::int64_t, const char* url) {
  host.calls.push_back("navigate");
  host.last_url = url;
}
// The size is written even when the answer is null, and it comes from the claimed fields rather
// than from the length of pixels. That lets a test pair any size with the same small buffer.
const std::uint8_t* fake_screenshot(std::int64_t, std::uint32_t* width, std::uint32_t* height) {
  host.calls.push_back("screenshot");
  *width = host.shot_width;
  *height = host.shot_height;
  return host.shot_null ? nullptr : host.pixels.data();
}
// Only records the pointer: the bytes belong to the vector in host, so passing them to free would
// corrupt the heap.
void fake_screenshot_free(const std::uint8_t* buffer) { host.freed.push_back(buffer); }
void fake_set_viewport(std::int64_t, std::uint32_t width, std::uint32_t height) {
  host.calls.push_back("set_viewport");
  host.width = width;
  host.height = height;
}
std::int64_t fake_native_view(std::int64_t) { return host.native_answer; }
void fake_dispatch_event(std::int64_t, const char* json) { host.last_event = json; }
void fake_go_back(std::int64_t) { host.calls.push_back("go_back"); }
void fake_go_forward(std::int64_t) { host.calls.push_back("go_forward"); }

// The entries are positional and must follow the field order of WebViewOps. go_back and go_forward
// have the same signature, so swapping those two would still compile.
WebViewOps full_table() {
  return WebViewOps{fake_create,       fake_destroy,     fake_evaluate,
                    fake_navigate,     fake_screenshot,  fake_screenshot_free,
                    fake_set_viewport, fake_native_view, fake_dispatch_event,
                    fake_go_back,      fake_go_forward,  fake_evaluate_free};
}

// Drops the value and keeps the error, so that operations with different result types fit the
// single run signature of the case table below.
template <class T>
Status as_status(Result<T> result) {
  return result.ok() ? Status() : Status(std::move(result).error());
}

class WebViewAdapterTest : public ::testing::Test {
 protected:
  // Tests change the canned answers in place, so each one has to start from the defaults again.
  void SetUp() override { host = HostLog(); }
};

TEST_F(WebViewAdapterTest, MissingPointerIsUnsupportedAndCallsNothing) {
  struct Case {
    const char* field;
    void (*clear)(WebViewOps&);
    Status (*run)(const CWebViewAdapter&);
  };
  // The screenshot_free row calls screenshot, because the adapter has to refuse a buffer it could
  // not give back. evaluate_free has no row: a null there is allowed and has its own test. The
  // field text is also part of the expected message, so it must match the name the adapter
  // reports.
  const Case cases[] = {
      {"create", [](WebViewOps& o) { o.create = nullptr; },
       [](const CWebViewAdapter& a) {
         return as_status(a.create("u", Viewport{1, 1, 1.0}));
       }},
      {"destroy", [](WebViewOps& o) { o.destroy = nullptr; },
       [](const CWebViewAdapter& a) { return a.destroy(1); }},
      {"evaluate", [](WebViewOps& o) { o.evaluate = nullptr; },
       [](const CWebViewAdapter& a) { return as_status(a.evaluate(1, "1")); }},
      {"navigate", [](WebViewOps& o) { o.navigate = nullptr; },
       [](const CWebViewAdapter& a) { return a.navigate(1, "u"); }},
      {"screenshot", [](WebViewOps& o) { o.screenshot = nullptr; },
       [](const CWebViewAdapter& a) { return as_status(a.screenshot(1)); }},
      {"screenshot_free", [](WebViewOps& o) { o.screenshot_free = nullptr; },
       [](const CWebViewAdapter& a) { return as_status(a.screenshot(1)); }},
      {"set_viewport", [](WebViewOps& o) { o.set_viewport = nullptr; },
       [](const CWebViewAdapter& a) {
         return a.set_viewport(1, Viewport{1, 1, 1.0});
       }},
      {"native_view", [](WebViewOps& o) { o.native_view = nullptr; },
       [](const CWebViewAdapter& a) { return as_status(a.native_view(1)); }},
      {"dispatch_event", [](WebViewOps& o) { o.dispatch_event = nullptr; },
       [](const CWebViewAdapter& a) {
         return a.dispatch_event(1, InputEvent(InputEvent::Wheel{1, 2, 0, 3}));
       }},
      {"go_back", [](WebViewOps& o) { o.go_back = nullptr; },
       [](const CWebViewAdapter& a) { return a.go_back(1); }},
      {"go_forward", [](WebViewOps& o) { o.go_forward = nullptr; },
       [](const CWebViewAdapter& a) { return a.go_forward(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // The previous row ended with a go_back that was logged, so without this reset the check for
    // no calls would fail from the second row on.
    host = HostLog();
    WebViewOps ops = full_table();
    c.clear(ops);
    CWebViewAdapter adapter(ops);
    Status status = c.run(adapter);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, ErrorKind::Unsupported);
    EXPECT_EQ(status.error().message, std::string("C WebViewOps.") + c.field + " is null");
    EXPECT_TRUE(host.calls.empty());
    // The other operations still work.
    if (std::string(c.field) != "go_back") {
      // go_back serves as the probe for a table with one hole, so the row that removed go_back
      // itself has to skip it.
      EXPECT_TRUE(adapter.go_back(1).ok());
    }
  }
}

TEST_F(WebViewAdapterTest, CreatePassesOnlyWidthAndHeight) {
  CWebViewAdapter adapter(full_table());
  // The scale of 2.0 has no parameter in the host's create function. The size must arrive as 300 x
  // 200, not multiplied to 600 x 400.
  Result<std::int64_t> handle = adapter.create("https://example.com/", Viewport{300, 200, 2.0});
  ASSERT_TRUE(handle.ok());
  EXPECT_EQ(*handle, 7);
  EXPECT_EQ(host.last_url, "https://example.com/");
  EXPECT_EQ(host.width, 300u);
  EXPECT_EQ(host.height, 200u);

  // A negative handle is how the host reports failure; the adapter turns it into an error instead
  // of handing out -1.
  host.create_answer = -1;
  Result<std::int64_t> failed = adapter.create("u", Viewport{1, 1, 1.0});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), err(ErrorKind::Plugin, "create_webview failed"));
}

TEST_F(WebViewAdapterTest, TextsWithNulAreRefusedBeforeTheHost) {
  CWebViewAdapter adapter(full_table());
  // The explicit length of 3 keeps the NUL and the b; built from the bare literal the string would
  // be just "a".
  const std::string with_nul("a\0b", 3);
  auto created = adapter.create(with_nul, Viewport{1, 1, 1.0});
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), err(ErrorKind::InvalidArgument, "url has interior nul"));
  Status navigated = adapter.navigate(1, with_nul);
  ASSERT_FALSE(navigated.ok());
  EXPECT_EQ(navigated.error(), err(ErrorKind::InvalidArgument, "url has interior nul"));
  auto evaluated = adapter.evaluate(1, with_nul);
  ASSERT_FALSE(evaluated.ok());
  EXPECT_EQ(evaluated.error(), err(ErrorKind::InvalidArgument, "script has interior nul"));
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(WebViewAdapterTest, EvaluateAnswersAndReleasesTheHostText) {
  struct Case {
    const char* answer;
    bool ok;
    std::string message_prefix;
  };
  // "1+" is valid UTF-8 but not JSON. In the last row 0xC3 opens a two-byte UTF-8 sequence and
  // 0x28 is no continuation byte, so the text fails as UTF-8 and gets the other message.
  const Case cases[] = {
      {"{\"b\":[1,true]}", true, ""},
      {"1+", false, "evaluate_js bad json: "},
      {"\"\xC3\x28\"", false, "evaluate_js bad utf8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    host = HostLog();
    host.evaluate_answer = c.answer;
    CWebViewAdapter adapter(full_table());
    Result<Json> value = adapter.evaluate(3, "document.title");
    EXPECT_EQ(host.calls, std::vector<std::string>{"evaluate document.title"});
    // Checked ahead of the outcome, because the text has to be released exactly once whether or
    // not it parses.
    EXPECT_EQ(host.freed.size(), 1u);
    ASSERT_EQ(value.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*value, Json::parse(c.answer));
    } else {
      EXPECT_EQ(value.error().kind, ErrorKind::Plugin);
      // rfind with position 0 matches only at the start, so the parser's own detail after the
      // prefix is free to vary.
      EXPECT_EQ(value.error().message.rfind(c.message_prefix, 0), 0u) << value.error().message;
    }
  }
}

TEST_F(WebViewAdapterTest, EvaluateWithoutFreeKeepsTheTextWithTheHost) {
  WebViewOps ops = full_table();
  ops.evaluate_free = nullptr;
  CWebViewAdapter adapter(ops);
  Result<Json> value = adapter.evaluate(1, "x");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, Json(42));
  EXPECT_TRUE(host.freed.empty());
  // Here the test acts as the host: with no free function in the table, the block from strdup has
  // no other owner.
  free(host.handed);
  host.handed = nullptr;

  host.evaluate_null = true;
  Result<Json> none = adapter.evaluate(1, "x");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), err(ErrorKind::Plugin, "evaluate_js returned null"));
}

TEST_F(WebViewAdapterTest, ScreenshotCopiesAndAlwaysReleases) {
  CWebViewAdapter adapter(full_table());
  Result<RgbaImage> image = adapter.screenshot(1);
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 1u);
  EXPECT_EQ(image->rgba, host.pixels);
  // Compares addresses: the host must get back the very pointer it handed out, not the adapter's
  // copy.
  EXPECT_EQ(host.freed, std::vector<const void*>{host.pixels.data()});

  // Width 0: nothing is read, the buffer is still released.
  host.freed.clear();
  host.shot_width = 0;
  // 0 x 5000 pixels is zero bytes, so the large height does no harm and the result is an empty
  // image rather than an error.
  host.shot_height = 5000;
  Result<RgbaImage> empty = adapter.screenshot(1);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->rgba.empty());
  EXPECT_EQ(host.freed.size(), 1u);

  host.shot_null = true;
  // The claimed size is still 0 x 5000, so the null pointer makes this an error even when there
  // would be no bytes to copy.
  Result<RgbaImage> none = adapter.screenshot(1);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), err(ErrorKind::Plugin, "screenshot returned null"));
}

TEST_F(WebViewAdapterTest, ImpossibleScreenshotSizeIsAnErrorNotACopy) {
  // The fake buffer holds 8 bytes; copying the claimed size would read far
  // past it (and the product of the largest sizes overflows 64 bits).
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 2u}, {16385u, 16384u}};
  // The second size needs about 34 GB, which fits in 64 bits but is still refused. The third is
  // one step past a square: 16384 x 16384 x 4 is 2^30 bytes, and the extra column adds 65,536
  // more.
  for (auto [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    host.freed.clear();
    host.shot_width = width;
    host.shot_height = height;
    CWebViewAdapter adapter(full_table());
    Result<RgbaImage> image = adapter.screenshot(1);
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error().kind, ErrorKind::Plugin);
    EXPECT_EQ(image.error().message, "screenshot size " + std::to_string(width) + "x" +
                                         std::to_string(height) + " too large");
    // Refusing the size does not excuse the adapter from returning the buffer.
    EXPECT_EQ(host.freed.size(), 1u);
  }
}

TEST_F(WebViewAdapterTest, NativeViewAndInputReachTheHost) {
  CWebViewAdapter adapter(full_table());
  Result<ViewHandle> view = adapter.native_view(1);
  ASSERT_TRUE(view.ok());
  EXPECT_EQ(*view, ViewHandle::native(99));
  host.native_answer = -3;
  Result<ViewHandle> failed = adapter.native_view(1);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), err(ErrorKind::Plugin, "native_view failed"));

  InputEvent wheel = InputEvent::Wheel{10, 20, 0, -120};
  ASSERT_TRUE(adapter.dispatch_event(1, wheel).ok());
  std::string expected;
  // The expected text comes from the event's own serialize, so this checks that the adapter passes
  // that text on unchanged, not what the JSON looks like.
  wheel.serialize(expected);
  EXPECT_EQ(host.last_event, expected);

  ASSERT_TRUE(adapter.set_viewport(1, Viewport{640, 480, 3.0}).ok());
  EXPECT_EQ(host.width, 640u);
  EXPECT_EQ(host.height, 480u);
}

}  // namespace
}  // namespace quillet
