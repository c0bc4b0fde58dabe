// The host view adapter: the interface of a view that the host renders itself
// (`WebView`), and its one implementation over the host's C function table.
//
// `CWebViewAdapter` copies the twelve pointers of a `WebViewOps` table when it
// is built and never refers to the host's table again. Each operation checks
// the pointers it needs (a null one fails as unsupported "C WebViewOps.{} is
// null" before anything is called), passes NUL-terminated copies of texts,
// copies what the host hands back and releases the host's buffers on every
// path once received. The adapter is immutable and adds no locking: several
// threads may call it at once, and each call runs the host function on the
// calling thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/engine.h"
#include "engine/error.h"
#include "json/json.h"
#include "sdk/quillet.h"

namespace quillet {

// A page view rendered by the host, named by the handle `create` returns.
class WebView {
 public:
  virtual ~WebView() = default;

  virtual Result<std::int64_t> create(std::string_view url, const Viewport& viewport) const = 0;
  virtual Status destroy(std::int64_t handle) const = 0;
  virtual Result<Json> evaluate(std::int64_t handle, std::string_view script) const = 0;
  virtual Status navigate(std::int64_t handle, std::string_view url) const = 0;
  virtual Result<RgbaImage> screenshot(std::int64_t handle) const = 0;
  virtual Status set_viewport(std::int64_t handle, const Viewport& viewport) const = 0;
  virtual Result<ViewHandle> native_view(std::int64_t handle) const = 0;
  virtual Status dispatch_event(std::int64_t handle, const InputEvent& event) const = 0;
  virtual Status go_back(std::int64_t handle) const = 0;
  virtual Status go_forward(std::int64_t handle) const = 0;
};

// A host screenshot larger than this many bytes is refused rather than copied:
// 16384 x 16384 RGBA pixels.
inline constexpr std::uint64_t kMaxHostScreenshotBytes = 16384ull * 16384ull * 4ull;

class CWebViewAdapter final : public WebView {
 public:
  explicit CWebViewAdapter(const WebViewOps& ops) : ops_(ops) {}

  Result<std::int64_t> create(std::string_view url, const Viewport& viewport) const override;
  Status destroy(std::int64_t handle) const override;
  Result<Json> evaluate(std::int64_t handle, std::string_view script) const override;
  Status navigate(std::int64_t handle, std::string_view url) const override;
  // Copies width * height * 4 bytes; a size whose product overflows or passes
  // kMaxHostScreenshotBytes fails as plugin "screenshot size {w}x{h} too large"
  // (the host's buffer is still released).
  Result<RgbaImage> screenshot(std::int64_t handle) const override;
  Status set_viewport(std::int64_t handle, const Viewport& viewport) const override;
  Result<ViewHandle> native_view(std::int64_t handle) const override;
  Status dispatch_event(std::int64_t handle, const InputEvent& event) const override;
  Status go_back(std::int64_t handle) const override;
  Status go_forward(std::int64_t handle) const override;

 private:
  const WebViewOps ops_;
};

}  // namespace quillet
