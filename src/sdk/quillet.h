/* The C interface of the Quillet browser kernel.
 *
 * One process-wide kernel runtime, created by the first call that needs it and
 * kept until the process ends. Every function that reaches the kernel takes one
 * process-wide mutex for its whole call, so calls from several host threads run
 * one after another; quillet_register_webview_ops, quillet_set_permission,
 * quillet_free_string and quillet_version take no such lock.
 *
 * Texts passed in are NUL-terminated UTF-8. Every char * returned is a newly
 * allocated, NUL-terminated, compact UTF-8 JSON text (keys in ascending order
 * at every depth) that the host releases exactly once with
 * quillet_free_string. A failure answers {"error":{"kind":..,"message":..}}.
 *
 * Callbacks run synchronously on the thread that produced the event or frame:
 * page events on the thread of the call that caused or collected them (which
 * holds the process-wide mutex), frames on the tab's frame thread. The text
 * passed to a callback is valid only during the call. A callback must not call
 * a function that takes the process-wide mutex: such a call is refused (JSON
 * functions answer an error object of kind internal, the registration functions
 * answer -3) instead of waiting on itself.
 */
#ifndef QUILLET_H
#define QUILLET_H

#include <stdint.h>

#if defined(QUILLET_BUILDING_LIBRARY)
#define QUILLET_API __attribute__((visibility("default")))
#else
#define QUILLET_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Called with the tab number and the page event as JSON ({"type":..,...}). */
typedef void (*EventCallbackFn)(uint32_t tab, const char* event_json);
/* Called with the tab number and {"base64":..,"height":..,"seq":..,"width":..},
 * the frame's RGBA pixels in standard base64. */
typedef void (*FrameCallbackFn)(uint32_t tab, const char* frame_json);

/* The host's view functions. Any pointer may be null; an operation whose
 * function is missing fails as unsupported. The library copies the table at
 * registration; the functions must stay callable for the life of the process. */
typedef struct WebViewOps {
  /* A new view showing url at the given size: its handle (0 or more), or a
   * negative number on failure. */
  int64_t (*create)(const char* url, uint32_t width, uint32_t height);
  void (*destroy)(int64_t handle);
  /* The script's result as host-allocated JSON text, or null on failure. */
  char* (*evaluate)(int64_t handle, const char* script);
  void (*navigate)(int64_t handle, const char* url);
  /* Stores the size and returns width * height * 4 bytes of RGBA, rows top to
   * bottom, or null; released through screenshot_free. */
  const uint8_t* (*screenshot)(int64_t handle, uint32_t* width, uint32_t* height);
  void (*screenshot_free)(const uint8_t* buffer);
  void (*set_viewport)(int64_t handle, uint32_t width, uint32_t height);
  /* The native view as a number (0 or more), or a negative number. */
  int64_t (*native_view)(int64_t handle);
  /* One raw input event as JSON. */
  void (*dispatch_event)(int64_t handle, const char* event_json);
  void (*go_back)(int64_t handle);
  void (*go_forward)(int64_t handle);
  /* Releases a text returned by evaluate; optional. */
  void (*evaluate_free)(char* text);
} WebViewOps;

/* {"ok":true}, or "config_json is null" / "config_json is not valid UTF-8" /
 * "json: .." / an init error. The same two texts name a null or non-UTF-8 url
 * or name below. */
QUILLET_API char* quillet_init(const char* config_json);
/* {"tab":..,"title":..,"url":..} */
QUILLET_API char* quillet_open(const char* url);
/* {"ok":true,"title":..,"url":..} */
QUILLET_API char* quillet_navigate(const char* url);
/* The tool's result. A null params_json calls the tool with {}; text that is
 * not UTF-8 ("params_json is not valid UTF-8"), not JSON ("invalid params: ..")
 * or not a JSON object is refused with kind invalid_argument and runs nothing. */
QUILLET_API char* quillet_tool_call(const char* name, const char* params_json);
/* The tool list; null without a kernel. */
QUILLET_API char* quillet_tool_list(void);
QUILLET_API char* quillet_snapshot(void);
/* {"base64":..,"format":"rgba","height":..,"width":..} */
QUILLET_API char* quillet_screenshot(void);
/* {"ok":true} */
QUILLET_API char* quillet_set_viewport(uint32_t width, uint32_t height);
/* {"view":null}, {"view":{"Native":n}} or {"view":{"Osr":n}} */
QUILLET_API char* quillet_get_view(void);
/* Null or unreadable options give {"format":"png","fps":10,"max_width":0,"max_height":0}. */
QUILLET_API char* quillet_start_frame_stream(uint32_t tab, const char* options_json);
QUILLET_API char* quillet_stop_frame_stream(uint32_t tab);
/* {"initialized":false} without a kernel. */
QUILLET_API char* quillet_status(void);
QUILLET_API char* quillet_get_info(void);
/* Newest entry first; [] without a kernel. */
QUILLET_API char* quillet_audit(void);
QUILLET_API char* quillet_clear_audit(void);
QUILLET_API char* quillet_shutdown(void);
/* 0; a null pointer silences the callback. -3 when called from a callback. */
QUILLET_API int quillet_register_event_callback(EventCallbackFn cb);
QUILLET_API int quillet_register_viewframe_callback(FrameCallbackFn cb);
/* 0 for the first table of the process, -1 for null, -2 once one is kept. */
QUILLET_API int quillet_register_webview_ops(const WebViewOps* ops);
/* Records a host permission; a null or non-UTF-8 name is ignored. */
QUILLET_API void quillet_set_permission(const char* name, int allowed);
/* Releases a text returned by this interface; null is ignored. */
QUILLET_API void quillet_free_string(char* s);
/* A new text "0.1.2". */
QUILLET_API char* quillet_version(void);

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_H */
