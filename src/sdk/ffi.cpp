// The exported C functions over the process-wide runtime.
//
// Every export that reaches the kernel checks its text arguments, reads its
// JSON arguments, then takes the one process-wide mutex, calls the runtime,
// writes the answer into a malloc'ed text and releases the mutex. Nothing is
// thrown out of an export: every failure comes back as an error object or a
// status number.
//
// Re-entry: the mutex is not recursive, and host callbacks run on threads that
// either hold it (page events of the calling export) or that an export holding
// it may be waiting for (the frame thread that stop_frame_stream joins). A
// thread-local flag marks both situations, and an export that would take the
// mutex refuses instead of waiting on itself.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/runtime.h"
#include "config/config.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "json/base64.h"
#include "json/json.h"
#include "sdk/host_text.h"
#include "sdk/quillet.h"
#include "sdk/webview_adapter.h"

namespace quillet {
namespace {

struct GlobalRuntime {
  std::mutex mu;
  Runtime runtime;
};

// Created by the first export that takes the mutex; never destroyed, so that
// threads still running at process exit never meet a destroyed runtime.
GlobalRuntime& global_runtime() {
  static GlobalRuntime* global = new GlobalRuntime();
  return *global;
}

struct PermissionTable {
  std::mutex mu;
  std::map<std::string, bool> allowed;
};

PermissionTable& host_permissions() {
  static PermissionTable* table = new PermissionTable();
  return *table;
}

// Set while this thread holds the process-wide mutex or runs a host callback.
thread_local bool t_inside_library = false;

class InsideLibrary {
 public:
  InsideLibrary() : previous_(t_inside_library) { t_inside_library = true; }
  ~InsideLibrary() { t_inside_library = previous_; }
  InsideLibrary(const InsideLibrary&) = delete;
  InsideLibrary& operator=(const InsideLibrary&) = delete;

 private:
  bool previous_;
};

EngineError reentry_error() {
  return err(ErrorKind::Internal,
             "re-entrant call: a host callback may not call an export that takes the library lock");
}

char* copy_out(std::string_view text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

char* answer(const Json& value) { return copy_out(json::write(value)); }
char* answer(const EngineError& error) { return answer(error.serialize_value()); }

Json ok_object() { return Json{{"ok", true}}; }

// A required text argument: present and UTF-8. Otherwise the error that names
// what is wrong with it: "{name} is null" or "{name} is not valid UTF-8".
std::optional<EngineError> text_fault(const char* text, std::string_view name) {
  if (text == nullptr) return err(ErrorKind::InvalidArgument, std::string(name) + " is null");
  if (!host::is_utf8(text)) {
    return err(ErrorKind::InvalidArgument, std::string(name) + " is not valid UTF-8");
  }
  return std::nullopt;
}

// The tool parameters: null means none given ({}); text that is not UTF-8 or
// not JSON is refused rather than run as a call without parameters.
Result<Json> read_params(const char* params_json) {
  if (params_json == nullptr) return Json::object();
  if (!host::is_utf8(params_json)) {
    return err(ErrorKind::InvalidArgument, "params_json is not valid UTF-8");
  }
  Result<Json> parsed = json::parse(params_json);
  if (!parsed.ok()) {
    return err(ErrorKind::InvalidArgument, "invalid params: " + parsed.error().message);
  }
  return parsed;
}

// Runs `fn(runtime)` under the process-wide mutex and answers its JSON value
// (a Result<Json> or a plain Json) as text.
template <class Fn>
char* locked(Fn&& fn) {
  if (t_inside_library) return answer(reentry_error());
  try {
    GlobalRuntime& global = global_runtime();
    std::lock_guard lock(global.mu);
    InsideLibrary inside;
    auto result = fn(global.runtime);
    if constexpr (std::is_same_v<decltype(result), Json>) {
      return answer(result);
    } else if constexpr (std::is_same_v<decltype(result), std::string>) {
      return copy_out(result);
    } else {
      if (!result.ok()) return answer(result.error());
      return answer(result.value());
    }
  } catch (const std::exception& e) {
    return answer(err(ErrorKind::Internal, e.what()));
  } catch (...) {
    return nullptr;
  }
}

// Same, for the registration exports: -3 on re-entry.
template <class Fn>
int locked_status(Fn&& fn) {
  if (t_inside_library) return -3;
  try {
    GlobalRuntime& global = global_runtime();
    std::lock_guard lock(global.mu);
    InsideLibrary inside;
    fn(global.runtime);
    return 0;
  } catch (...) {
    return -3;
  }
}

EventCallback c_event_sink(EventCallbackFn fn) {
  return EventCallback([fn](TabId tab, const PageEvent& event) {
    if (fn == nullptr) return;
    const std::string text = host::event_text(event);
    InsideLibrary inside;
    fn(tab, text.c_str());
  });
}

FrameCallback c_frame_sink(FrameCallbackFn fn) {
  return FrameCallback([fn](TabId tab, const ViewFrame& frame) {
    if (fn == nullptr) return;
    const std::string text = host::frame_text(frame);
    InsideLibrary inside;
    fn(tab, text.c_str());
  });
}

FrameStreamOptions default_frame_options() {
  FrameStreamOptions options;
  options.format = "png";
  options.fps = 10;
  return options;
}

}  // namespace
}  // namespace quillet

using namespace quillet;

extern "C" {

char* quillet_init(const char* config_json) {
  try {
    if (auto fault = text_fault(config_json, "config_json")) return answer(*fault);
    Result<Config> config = Config::deserialize(config_json);
    if (!config.ok()) return answer(EngineError::from_json_error(config.error().message));
    return locked([&](Runtime& rt) -> Result<Json> {
      QUILLET_TRY(rt.init(std::move(config).value()));
      return ok_object();
    });
  } catch (...) {
    return nullptr;
  }
}

char* quillet_open(const char* url) {
  try {
    if (auto fault = text_fault(url, "url")) return answer(*fault);
    const std::string text(url);
    return locked([&](Runtime& rt) { return rt.open(text); });
  } catch (...) {
    return nullptr;
  }
}

char* quillet_navigate(const char* url) {
  try {
    if (auto fault = text_fault(url, "url")) return answer(*fault);
    const std::string text(url);
    return locked([&](Runtime& rt) { return rt.navigate(text); });
  } catch (...) {
    return nullptr;
  }
}

char* quillet_tool_call(const char* name, const char* params_json) {
  try {
    if (auto fault = text_fault(name, "name")) return answer(*fault);
    const std::string tool(name);
    Result<Json> params = read_params(params_json);
    if (!params.ok()) return answer(params.error());
    return locked([&](Runtime& rt) { return rt.tool_call(tool, std::move(params).value()); });
  } catch (...) {
    return nullptr;
  }
}

char* quillet_tool_list(void) {
  return locked([](Runtime& rt) { return rt.tool_list(); });
}

char* quillet_snapshot(void) {
  return locked([](Runtime& rt) -> Result<Json> {
    QUILLET_ASSIGN_OR_RETURN(Snapshot snapshot, rt.snapshot());
    return snapshot.serialize_value();
  });
}

char* quillet_screenshot(void) {
  return locked([](Runtime& rt) -> std::string {
    Result<RgbaImage> image = rt.screenshot();
    if (!image.ok()) return json::write(image.error().serialize_value());
    // Written directly: the pixels are large, and a Json copy would double them.
    std::string out = "{\"base64\":\"";
    out += base64::encode(image->rgba.data(), image->rgba.size());
    out += "\",\"format\":\"rgba\",\"height\":";
    out += std::to_string(image->height);
    out += ",\"width\":";
    out += std::to_string(image->width);
    out += '}';
    return out;
  });
}

char* quillet_set_viewport(uint32_t width, uint32_t height) {
  return locked([&](Runtime& rt) -> Result<Json> {
    QUILLET_TRY(rt.set_viewport(width, height));
    return ok_object();
  });
}

char* quillet_get_view(void) {
  return locked([](Runtime& rt) {
    std::optional<ViewHandle> view = rt.get_view();
    Json out = Json::object();
    if (!view) {
      out["view"] = nullptr;
    } else {
      const char* kind = view->kind == ViewHandle::Kind::Native ? "Native" : "Osr";
      out["view"] = Json{{kind, view->handle}};
    }
    return out;
  });
}

char* quillet_start_frame_stream(uint32_t tab, const char* options_json) {
  try {
    FrameStreamOptions options = default_frame_options();
    if (options_json != nullptr && host::is_utf8(options_json)) {
      if (Result<FrameStreamOptions> read = FrameStreamOptions::deserialize(options_json);
          read.ok()) {
        options = std::move(read).value();
      }
    }
    return locked([&](Runtime& rt) { return rt.start_frame_stream(tab, options); });
  } catch (...) {
    return nullptr;
  }
}

char* quillet_stop_frame_stream(uint32_t tab) {
  return locked([&](Runtime& rt) { return rt.stop_frame_stream(tab); });
}

char* quillet_status(void) {
  return locked([](Runtime& rt) { return rt.status(); });
}

char* quillet_get_info(void) {
  return locked([](Runtime& rt) { return rt.get_info().serialize_value(); });
}

char* quillet_audit(void) {
  return locked([](Runtime& rt) { return rt.audit(); });
}

char* quillet_clear_audit(void) {
  return locked([](Runtime& rt) {
    rt.clear_audit();
    return ok_object();
  });
}

char* quillet_shutdown(void) {
  return locked([](Runtime& rt) {
    rt.shutdown();
    return ok_object();
  });
}

int quillet_register_event_callback(EventCallbackFn cb) {
  return locked_status([cb](Runtime& rt) { rt.register_event_callback(c_event_sink(cb)); });
}

int quillet_register_viewframe_callback(FrameCallbackFn cb) {
  return locked_status([cb](Runtime& rt) { rt.register_frame_callback(c_frame_sink(cb)); });
}

int quillet_register_webview_ops(const WebViewOps* ops) {
  if (ops == nullptr) return -1;
  try {
    auto adapter = std::make_shared<const CWebViewAdapter>(*ops);
    return register_webview_ops(std::shared_ptr<const void>(std::move(adapter))).ok() ? 0 : -2;
  } catch (...) {
    return -2;
  }
}

void quillet_set_permission(const char* name, int allowed) {
  if (text_fault(name, "name")) return;
  try {
    PermissionTable& table = host_permissions();
    std::lock_guard lock(table.mu);
    table.allowed.insert_or_assign(std::string(name), allowed != 0);
  } catch (...) {}
}

void quillet_free_string(char* s) { std::free(s); }

char* quillet_version(void) { return copy_out(kKernelVersion); }

}  // extern "C"
