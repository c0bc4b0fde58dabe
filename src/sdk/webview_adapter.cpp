/*
 * Turns C++ view calls into calls through the host's C function table and turns the host's raw
 * answers back into checked results. An operation first rejects a null table entry, then text that
 * a C string can't carry, and only then calls the host. Sentinels such as a null pointer or a
 * negative number become Plugin errors, while memory received from the host is copied before it is
 * given back. The handle from create is passed to the later operations as it is, with no record
 * kept of which handles are live.
 */
#include "sdk/webview_adapter.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sdk/host_text.h"

namespace quillet {
namespace {

// Unsupported sets an absent table entry apart from Plugin, which means that the host function was
// there but its result could not be used.
EngineError missing(std::string_view field) {
  return err(ErrorKind::Unsupported, "C WebViewOps." + std::string(field) + " is null");
}

// A C string ends at its first NUL, so the host would act on a shortened text; callers refuse such
// text instead.
bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

Result<std::int64_t> CWebViewAdapter::create(std::string_view url, const Viewport& viewport) const {
  if (!ops_.create) return missing("create");
  if (has_nul(url)) return err(ErrorKind::InvalidArgument, "url has interior nul");
  // A string_view need not end in a NUL, so the host gets an owned copy that lives through the
  // call.
  const std::string text(url);
  const std::int64_t handle = ops_.create(text.c_str(), viewport.width, viewport.height);
  // Handle 0 is valid; only negative numbers mean failure.
  if (handle < 0) return err(ErrorKind::Plugin, "create_webview failed");
  return handle;
}

// The host function returns nothing, so success here means only that it was called. The same holds
// for the other void operations below.
Status CWebViewAdapter::destroy(std::int64_t handle) const {
  if (!ops_.destroy) return missing("destroy");
  ops_.destroy(handle);
  return ok_status();
}

Result<Json> CWebViewAdapter::evaluate(std::int64_t handle, std::string_view script) const {
  if (!ops_.evaluate) return missing("evaluate");
  if (has_nul(script)) return err(ErrorKind::InvalidArgument, "script has interior nul");
  const std::string text(script);
  char* answer = ops_.evaluate(handle, text.c_str());
  if (answer == nullptr) return err(ErrorKind::Plugin, "evaluate_js returned null");
  std::string copy;
  bool utf8 = false;
  // Checks run on the copy, so the host's text can be released before any of their errors is
  // returned.
  try {
    copy.assign(answer, std::strlen(answer));
    utf8 = host::is_utf8(copy);
  } catch (const std::bad_alloc&) {
    if (ops_.evaluate_free) ops_.evaluate_free(answer);
    return err(ErrorKind::Plugin, "evaluate_js result too large");
  }
  // Without evaluate_free the text stays with the host, as the table says.
  if (ops_.evaluate_free) ops_.evaluate_free(answer);
  if (!utf8) return err(ErrorKind::Plugin, "evaluate_js bad utf8");
  Result<Json> value = json::parse(copy);
  if (!value.ok()) return err(ErrorKind::Plugin, "evaluate_js bad json: " + value.error().message);
  return value;
}

Status CWebViewAdapter::navigate(std::int64_t handle, std::string_view url) const {
  if (!ops_.navigate) return missing("navigate");
  if (has_nul(url)) return err(ErrorKind::InvalidArgument, "url has interior nul");
  const std::string text(url);
  ops_.navigate(handle, text.c_str());
  return ok_status();
}

Result<RgbaImage> CWebViewAdapter::screenshot(std::int64_t handle) const {
  if (!ops_.screenshot) return missing("screenshot");
  // Checked before the call, since a buffer received without a release function could not be given
  // back.
  if (!ops_.screenshot_free) return missing("screenshot_free");
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const std::uint8_t* buffer = ops_.screenshot(handle, &width, &height);
  if (buffer == nullptr) return err(ErrorKind::Plugin, "screenshot returned null");

  // Two 32-bit factors cannot overflow 64 bits, but the final * 4 can: check
  // it, and refuse sizes no real view has rather than copy past the buffer.
  std::uint64_t bytes = 0;
  // For example, 1920 x 1080 gives 8294400 bytes. With both sides at 2^31 the pixels are 2^62 and
  // the bytes 2^64, which wraps to 0 and would pass the size limit without the overflow check.
  const std::uint64_t pixels = std::uint64_t{width} * std::uint64_t{height};
  const bool fits =
      !__builtin_mul_overflow(pixels, std::uint64_t{4}, &bytes) && bytes <= kMaxHostScreenshotBytes;
  RgbaImage image;
  image.width = width;
  image.height = height;
  // False for both a refused size and a failed allocation, so both share the error below. A
  // zero-sized picture copies nothing and succeeds with empty pixels.
  bool allocated = fits;
  if (fits && bytes > 0) {
    try {
      image.rgba.assign(buffer, buffer + bytes);
    } catch (const std::bad_alloc&) {
      allocated = false;
    }
  }
  ops_.screenshot_free(buffer);
  if (!allocated) {
    return err(ErrorKind::Plugin, "screenshot size " + std::to_string(width) + "x" +
                                      std::to_string(height) + " too large");
  }
  return image;
}

Status CWebViewAdapter::set_viewport(std::int64_t handle, const Viewport& viewport) const {
  if (!ops_.set_viewport) return missing("set_viewport");
  ops_.set_viewport(handle, viewport.width, viewport.height);
  return ok_status();
}

Result<ViewHandle> CWebViewAdapter::native_view(std::int64_t handle) const {
  if (!ops_.native_view) return missing("native_view");
  const std::int64_t view = ops_.native_view(handle);
  if (view < 0) return err(ErrorKind::Plugin, "native_view failed");
  // Negative values are gone by now, so the cast keeps the number unchanged.
  return ViewHandle::native(static_cast<std::uint64_t>(view));
}

Status CWebViewAdapter::dispatch_event(std::int64_t handle, const InputEvent& event) const {
  if (!ops_.dispatch_event) return missing("dispatch_event");
  std::string text;
  try {
    event.serialize(text);
  } catch (const std::exception&) {
    return err(ErrorKind::Plugin, "dispatch_event serialize");
  }
  if (has_nul(text)) return err(ErrorKind::InvalidArgument, "event json nul");
  ops_.dispatch_event(handle, text.c_str());
  return ok_status();
}

Status CWebViewAdapter::go_back(std::int64_t handle) const {
  if (!ops_.go_back) return missing("go_back");
  ops_.go_back(handle);
  return ok_status();
}

Status CWebViewAdapter::go_forward(std::int64_t handle) const {
  if (!ops_.go_forward) return missing("go_forward");
  ops_.go_forward(handle);
  return ok_status();
}

}  // namespace quillet
