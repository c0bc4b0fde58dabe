// The Python extension module quillet._core: class Browser and version().
//
// Every Browser object owns its own runtime; there is no process-wide lock on
// this side. Methods bind their arguments, convert them, call the runtime and
// turn answers into str, bool, int, tuple or None and kernel errors into
// RuntimeError with the error's display text. Every call into the runtime runs
// with the interpreter lock released, holding a second reference to the runtime
// so that it outlives a Browser object destroyed meanwhile: even a short
// operation may wait for the kernel lock behind a long tool call or an init,
// and other Python threads must keep running meanwhile. No C++ exception leaves
// a method: the entry code turns one into RuntimeError. Error texts are handed
// over whole (a NUL inside does not cut them).
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/kernel.h"
#include "bridge/runtime.h"
#include "config/config.h"
#include "engine/interrupt.h"
#include "json/debug.h"
#include "json/json.h"
#include "python/callback_dispatch.h"

namespace quillet::python {
namespace {

struct BrowserObject {
  PyObject_HEAD std::shared_ptr<Runtime>* runtime;
  // The callables registered through this object whose dispatch threads
  // still run (see CallableCell), for the garbage collector.
  std::vector<std::shared_ptr<CallableCell>>* cells;
};

std::vector<std::shared_ptr<CallableCell>>& cells_of(PyObject* self) {
  return *reinterpret_cast<BrowserObject*>(self)->cells;
}

std::shared_ptr<Runtime> runtime_of(PyObject* self) {
  return *reinterpret_cast<BrowserObject*>(self)->runtime;
}

// The interpreter's main thread, the only one Python hands signals to.
unsigned long g_main_thread = 0;
// Set when a wait of this thread ended for a Ctrl-C, which was taken from
// the interpreter then and is handed back once the call has unwound.
thread_local bool t_interrupted = false;

// Whether Ctrl-C was pressed, asked by a wait of the main thread (the
// interpreter lock is taken for the question only). The signal's handler is
// not run here, inside the kernel: the call ends first.
bool ctrl_c_pressed() {
  PyGILState_STATE state = PyGILState_Ensure();
  const bool pressed = PyOS_InterruptOccurred() != 0;
  PyGILState_Release(state);
  if (pressed) t_interrupted = true;
  return pressed;
}

// Runs `fn` with the interpreter lock released. On the main thread a wait
// inside it ends early on Ctrl-C.
template <class Fn>
auto without_gil(Fn&& fn) {
  std::optional<InterruptCheck> check;
  if (PyThread_get_thread_ident() == g_main_thread) check.emplace(&ctrl_c_pressed);
  PyThreadState* state = PyEval_SaveThread();
  struct Restore {
    PyThreadState* state;
    ~Restore() { PyEval_RestoreThread(state); }
  } restore{state};
  return fn();
}

// Hands a Ctrl-C that ended a wait back to the interpreter, whose handler
// runs now (the default one raises KeyboardInterrupt, which replaces what
// the call answered).
PyObject* after_interrupt(PyObject* answer) {
  if (!t_interrupted) return answer;
  t_interrupted = false;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  PyErr_SetInterrupt();
  if (PyErr_CheckSignals() < 0) {
    Py_XDECREF(answer);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(trace);
    return nullptr;
  }
  PyErr_Restore(type, value, trace);
  return answer;
}

// Sets `type` with the whole of `message`: a C string would cut it at a NUL,
// and a message may quote page text that is not UTF-8.
PyObject* set_error(PyObject* type, std::string_view message) {
  PyObject* text =
      PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
  if (text == nullptr) return nullptr;
  PyErr_SetObject(type, text);
  Py_DECREF(text);
  return nullptr;
}

PyObject* raise(const EngineError& error) { return set_error(PyExc_RuntimeError, error.display()); }

PyObject* to_str(std::string_view text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* json_str(const Json& value) { return to_str(json::write(value)); }

PyObject* json_result(Result<Json> result) {
  if (!result.ok()) return raise(result.error());
  return json_str(result.value());
}

// The UTF-8 bytes of a str argument.
std::optional<std::string> utf8_of(PyObject* text) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) return std::nullopt;
  return std::string(data, static_cast<std::size_t>(size));
}

// "O&" converter: an int (or anything with __index__) from 0 to 4294967295.
int to_u32(PyObject* value, void* out) {
  PyObject* index = PyNumber_Index(value);
  if (index == nullptr) return 0;
  const unsigned long number = PyLong_AsUnsignedLong(index);
  Py_DECREF(index);
  if (number == static_cast<unsigned long>(-1) && PyErr_Occurred()) return 0;
  if (number > 0xFFFFFFFFul) {
    PyErr_SetString(PyExc_OverflowError, "int too large to convert to u32");
    return 0;
  }
  *static_cast<std::uint32_t*>(out) = static_cast<std::uint32_t>(number);
  return 1;
}

// Entry code: no C++ exception crosses into the interpreter.
template <class Fn>
PyObject* guarded(Fn&& fn) {
  try {
    return after_interrupt(fn());
  } catch (const std::exception& e) {
    set_error(PyExc_RuntimeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "internal error");
  }
  return after_interrupt(nullptr);
}

// The UTF-8 bytes of the str argument `name` of `method`; anything else
// raises TypeError naming the argument.
std::optional<std::string> text_arg(const char* method, const char* name, PyObject* value) {
  if (!PyUnicode_Check(value)) {
    PyObject* type_name = PyType_GetName(Py_TYPE(value));
    if (type_name != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be str, not %U", method, name,
                   type_name);
      Py_DECREF(type_name);
    }
    return std::nullopt;
  }
  return utf8_of(value);
}

// Parses the one required str argument `name` of `method` ("O:method").
std::optional<std::string> one_text(PyObject* args, PyObject* kwargs, const char* format,
                                    const char* name) {
  char* keywords[] = {const_cast<char*>(name), nullptr};
  PyObject* text = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, keywords, &text)) return std::nullopt;
  return text_arg(format + 2, name, text);
}

// --- Methods ---------------------------------------------------------------------

PyObject* browser_init(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static char* keywords[] = {const_cast<char*>("config_json"), nullptr};
    PyObject* text = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O:init", keywords, &text)) return nullptr;
    Config config = Config::default_config();
    if (text != Py_None) {
      std::optional<std::string> bytes = text_arg("init", "config_json", text);
      if (!bytes) return nullptr;
      Result<Config> read = Config::deserialize(*bytes);
      if (!read.ok()) return set_error(PyExc_ValueError, "invalid config: " + read.error().message);
      config = std::move(read).value();
    }
    std::shared_ptr<Runtime> rt = runtime_of(self);
    Status status = without_gil([&] { return rt->init(std::move(config)); });
    if (!status.ok()) return raise(status.error());
    return to_str("{\"ok\":true}");
  });
}

PyObject* browser_is_initialized(PyObject* self, PyObject*) {
  return guarded([&] { return PyBool_FromLong(runtime_of(self)->is_initialized() ? 1 : 0); });
}

PyObject* browser_open(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    std::optional<std::string> url = one_text(args, kwargs, "O:open", "url");
    if (!url) return nullptr;
    std::shared_ptr<Runtime> rt = runtime_of(self);
    return json_result(without_gil([&] { return rt->open(*url); }));
  });
}

PyObject* browser_navigate(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    std::optional<std::string> url = one_text(args, kwargs, "O:navigate", "url");
    if (!url) return nullptr;
    std::shared_ptr<Runtime> rt = runtime_of(self);
    return json_result(without_gil([&] { return rt->navigate(*url); }));
  });
}

PyObject* browser_tool_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static char* keywords[] = {const_cast<char*>("name"), const_cast<char*>("params_json"),
                               nullptr};
    PyObject* name_obj = nullptr;
    PyObject* params_obj = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO:tool_call", keywords, &name_obj,
                                     &params_obj)) {
      return nullptr;
    }
    std::optional<std::string> name = text_arg("tool_call", "name", name_obj);
    if (!name) return nullptr;
    std::optional<std::string> params_text = text_arg("tool_call", "params_json", params_obj);
    if (!params_text) return nullptr;
    Result<Json> params = json::parse(*params_text);
    if (!params.ok())
      return set_error(PyExc_RuntimeError, "invalid params: " + params.error().message);
    std::shared_ptr<Runtime> rt = runtime_of(self);
    return json_result(
        without_gil([&] { return rt->tool_call(*name, std::move(params).value()); }));
  });
}

PyObject* browser_tool_list(PyObject* self, PyObject*) {
  return guarded([&] {
    std::shared_ptr<Runtime> rt = runtime_of(self);
    return json_str(without_gil([&] { return rt->tool_list(); }));
  });
}

PyObject* browser_tool_count(PyObject* self, PyObject*) {
  return guarded([&] {
    std::shared_ptr<Runtime> rt = runtime_of(self);
    return PyLong_FromSize_t(without_gil([&] { return rt->tool_count(); }));
  });
}

PyObject* browser_snapshot(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    std::shared_ptr<Runtime> rt = runtime_of(self);
    Result<std::string> text = without_gil([&]() -> Result<std::string> {
      QUILLET_ASSIGN_OR_RETURN(Snapshot snapshot, rt->snapshot());
      std::string out;
      snapshot.serialize(out);
      return out;
    });
    if (!text.ok()) return raise(text.error());
    return to_str(text.value());
  });
}

PyObject* browser_screenshot(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    std::shared_ptr<Runtime> rt = runtime_of(self);
    // The pixels are decoded straight into the bytes object: a second buffer
    // of the picture's size, fresh each call, costs a page fault per 4 KiB
    // (about 500 for 800x600), more than the copy itself.
    Result<DeferredRgba> shot = without_gil([&] { return rt->screenshot_deferred(); });
    if (!shot.ok()) return raise(shot.error());
    const std::size_t size = std::size_t{shot->width} * shot->height * 4;
    PyObject* pixels = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (pixels == nullptr) return nullptr;
    // Not yet seen by any other code: written without the GIL.
    auto* data = reinterpret_cast<std::uint8_t*>(PyBytes_AsString(pixels));
    Status written = without_gil([&] { return shot->write(std::span<std::uint8_t>(data, size)); });
    if (!written.ok()) {
      Py_DECREF(pixels);
      return raise(written.error());
    }
    return Py_BuildValue("(kkN)", static_cast<unsigned long>(shot->width),
                         static_cast<unsigned long>(shot->height), pixels);
  });
}

PyObject* browser_set_viewport(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static char* keywords[] = {const_cast<char*>("width"), const_cast<char*>("height"), nullptr};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&O&:set_viewport", keywords, to_u32, &width,
                                     to_u32, &height)) {
      return nullptr;
    }
    std::shared_ptr<Runtime> rt = runtime_of(self);
    Status status = without_gil([&] { return rt->set_viewport(width, height); });
    if (!status.ok()) return raise(status.error());
    Py_RETURN_NONE;
  });
}

PyObject* browser_get_view(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    std::shared_ptr<Runtime> rt = runtime_of(self);
    std::optional<ViewHandle> view = without_gil([&] { return rt->get_view(); });
    if (!view) Py_RETURN_NONE;
    // Keys in this order: the text is built, not a sorted JSON value.
    std::string text = "{\"kind\":\"";
    text += view->kind == ViewHandle::Kind::Native ? "native" : "osr";
    text += "\",\"handle\":" + std::to_string(view->handle) + "}";
    return to_str(text);
  });
}

PyObject* browser_start_frame_stream(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static char* keywords[] = {const_cast<char*>("tab"), const_cast<char*>("fps"),
                               const_cast<char*>("max_width"), const_cast<char*>("max_height"),
                               nullptr};
    std::uint32_t tab = 0;
    FrameStreamOptions options;
    options.format = "png";
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&O&O&O&:start_frame_stream", keywords, to_u32,
                                     &tab, to_u32, &options.fps, to_u32, &options.max_width, to_u32,
                                     &options.max_height)) {
      return nullptr;
    }
    std::shared_ptr<Runtime> rt = runtime_of(self);
    return json_result(without_gil([&] { return rt->start_frame_stream(tab, options); }));
  });
}

PyObject* browser_stop_frame_stream(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static char* keywords[] = {const_cast<char*>("tab"), nullptr};
    std::uint32_t tab = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&:stop_frame_stream", keywords, to_u32,
                                     &tab)) {
      return nullptr;
    }
    std::shared_ptr<Runtime> rt = runtime_of(self);
    return json_result(without_gil([&] { return rt->stop_frame_stream(tab); }));
  });
}

PyObject* browser_set_rendering_mode(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    std::optional<std::string> mode = one_text(args, kwargs, "O:set_rendering_mode", "mode");
    if (!mode) return nullptr;
    RenderingMode value;
    if (*mode == "hosted") {
      value = RenderingMode::Hosted;
    } else if (*mode == "headless") {
      value = RenderingMode::Headless;
    } else {
      return set_error(PyExc_RuntimeError, "unknown rendering mode '" + debug::clipped(*mode) +
                                               "' (expected hosted|headless)");
    }
    std::shared_ptr<Runtime> rt = runtime_of(self);
    without_gil([&] { rt->set_rendering_mode(value); });
    Py_RETURN_NONE;
  });
}

template <bool kFrames>
PyObject* register_callback(PyObject* self, PyObject* args, PyObject* kwargs, const char* format) {
  return guarded([&]() -> PyObject* {
    static char* keywords[] = {const_cast<char*>("cb"), nullptr};
    PyObject* callable = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, keywords, &callable)) return nullptr;
    if (!PyCallable_Check(callable)) {
      PyObject* type_name = PyType_GetName(Py_TYPE(callable));
      if (type_name != nullptr) {
        PyErr_Format(PyExc_TypeError, "%s() argument 'cb' must be callable, not %U", format + 2,
                     type_name);
        Py_DECREF(type_name);
      }
      return nullptr;
    }
    // The cells whose dispatch has ended (a registration replaced on every
    // tab it reached) hold nothing any more.
    auto& cells = cells_of(self);
    std::erase_if(cells, [](const auto& cell) { return cell->callable == nullptr; });
    auto cell = std::make_shared<CallableCell>();
    Py_INCREF(callable);
    cell->callable = callable;
    std::shared_ptr<PyCallbackSink> sink = start_callback_dispatch(cell);
    if (!sink) {
      Py_CLEAR(cell->callable);
      return nullptr;
    }
    cells.push_back(std::move(cell));
    std::shared_ptr<Runtime> rt = runtime_of(self);
    // The frame registration reaches the active tab under the kernel lock.
    without_gil([&] {
      if constexpr (kFrames) {
        rt->register_frame_callback(FrameCallback(
            [sink](TabId tab, const ViewFrame& frame) { sink->offer_frame(tab, frame); }));
      } else {
        rt->register_event_callback(EventCallback(
            [sink](TabId tab, const PageEvent& event) { sink->offer_event(tab, event); }));
      }
    });
    Py_RETURN_NONE;
  });
}

PyObject* browser_register_event_callback(PyObject* self, PyObject* args, PyObject* kwargs) {
  return register_callback<false>(self, args, kwargs, "O:register_event_callback");
}

PyObject* browser_register_frame_callback(PyObject* self, PyObject* args, PyObject* kwargs) {
  return register_callback<true>(self, args, kwargs, "O:register_frame_callback");
}

PyObject* browser_status(PyObject* self, PyObject*) {
  return guarded([&] {
    std::shared_ptr<Runtime> rt = runtime_of(self);
    return json_str(without_gil([&] { return rt->status(); }));
  });
}

PyObject* browser_audit(PyObject* self, PyObject*) {
  return guarded([&] {
    std::shared_ptr<Runtime> rt = runtime_of(self);
    return json_str(without_gil([&] { return rt->audit(); }));
  });
}

PyObject* browser_clear_audit(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    std::shared_ptr<Runtime> rt = runtime_of(self);
    without_gil([&] { rt->clear_audit(); });
    Py_RETURN_NONE;
  });
}

PyObject* browser_get_info(PyObject* self, PyObject*) {
  return guarded([&] {
    std::shared_ptr<Runtime> rt = runtime_of(self);
    return to_str(json::write(without_gil([&] { return rt->get_info(); }).serialize()));
  });
}

PyObject* browser_session_save(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    std::optional<std::string> path = one_text(args, kwargs, "O:session_save", "path");
    if (!path) return nullptr;
    std::shared_ptr<Runtime> rt = runtime_of(self);
    return json_result(without_gil([&] { return rt->session_save(*path); }));
  });
}

PyObject* browser_session_load(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    std::optional<std::string> path = one_text(args, kwargs, "O:session_load", "path");
    if (!path) return nullptr;
    std::shared_ptr<Runtime> rt = runtime_of(self);
    return json_result(without_gil([&] { return rt->session_load(*path); }));
  });
}

PyObject* browser_clear_state(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    std::shared_ptr<Runtime> rt = runtime_of(self);
    return json_result(without_gil([&] { return rt->clear_state(); }));
  });
}

PyObject* browser_shutdown(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    std::shared_ptr<Runtime> rt = runtime_of(self);
    without_gil([&] { rt->shutdown(); });
    Py_RETURN_NONE;
  });
}

// --- Type --------------------------------------------------------------------------

#define KW_METHOD(name, doc)                                                               \
  {                                                                                        \
#name, reinterpret_cast < PyCFunction>(reinterpret_cast <void (*)()>(browser_##name)), \
        METH_VARARGS | METH_KEYWORDS, doc                                                  \
  }
#define NOARGS_METHOD(name, doc) \
  { #name, browser_##name, METH_NOARGS, doc }

PyMethodDef browser_methods[] = {
    KW_METHOD(init,
              "init($self, config_json=None)\n--\n\n"
              "初始化内核。`config_json` 为 `Config` 的 JSON 字符串（None 用默认，mock 引擎）。"),
    NOARGS_METHOD(is_initialized, "is_initialized($self)\n--\n\n"),
    KW_METHOD(open, "open($self, url)\n--\n\n"),
    KW_METHOD(navigate, "navigate($self, url)\n--\n\n"),
    KW_METHOD(tool_call, "tool_call($self, name, params_json)\n--\n\n"),
    NOARGS_METHOD(tool_list, "tool_list($self)\n--\n\n"),
    NOARGS_METHOD(tool_count, "tool_count($self)\n--\n\n"),
    NOARGS_METHOD(snapshot, "snapshot($self)\n--\n\n"),
    NOARGS_METHOD(screenshot, "screenshot($self)\n--\n\n返回 `(width, height, rgba_bytes)`。"),
    KW_METHOD(set_viewport, "set_viewport($self, width, height)\n--\n\n"),
    NOARGS_METHOD(
        get_view,
        "get_view($self)\n--\n\n"
        "当前标签页的宿主视图句柄（`{\"kind\": \"native\"|\"osr\", \"handle\": u64}`）。"),
    KW_METHOD(start_frame_stream,
              "start_frame_stream($self, tab, fps, max_width, max_height)\n--\n\n"),
    KW_METHOD(stop_frame_stream, "stop_frame_stream($self, tab)\n--\n\n"),
    KW_METHOD(set_rendering_mode, "set_rendering_mode($self, mode)\n--\n\n"),
    KW_METHOD(register_event_callback,
              "register_event_callback($self, cb)\n--\n\n"
              "注册页面事件回调 `callable(tab: int, event_json: str)`。\n"
              "回调在独立派发线程上执行（锁外），可安全重入浏览器。"),
    KW_METHOD(register_frame_callback,
              "register_frame_callback($self, cb)\n--\n\n"
              "注册离屏帧回调 `callable(tab: int, frame_json: str)`。\n"
              "回调在独立派发线程上执行（锁外），可安全重入浏览器。"),
    NOARGS_METHOD(status, "status($self)\n--\n\n"),
    NOARGS_METHOD(audit, "audit($self)\n--\n\n"),
    NOARGS_METHOD(clear_audit, "clear_audit($self)\n--\n\n"),
    NOARGS_METHOD(get_info, "get_info($self)\n--\n\n"),
    KW_METHOD(session_save, "session_save($self, path)\n--\n\n"),
    KW_METHOD(session_load, "session_load($self, path)\n--\n\n"),
    NOARGS_METHOD(clear_state, "clear_state($self)\n--\n\n"),
    NOARGS_METHOD(shutdown, "shutdown($self)\n--\n\n"),
    {nullptr, nullptr, 0, nullptr},
};

PyObject* browser_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  if (PyTuple_Size(args) != 0 || (kwargs != nullptr && PyDict_Size(kwargs) != 0)) {
    PyErr_SetString(PyExc_TypeError, "Browser() takes no arguments");
    return nullptr;
  }
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  PyObject* self = alloc(type, 0);
  if (self == nullptr) return nullptr;
  try {
    reinterpret_cast<BrowserObject*>(self)->cells =
        new std::vector<std::shared_ptr<CallableCell>>();
    reinterpret_cast<BrowserObject*>(self)->runtime =
        new std::shared_ptr<Runtime>(std::make_shared<Runtime>(Runtime::Callbacks::Own));
  } catch (const std::exception& e) {
    reinterpret_cast<BrowserObject*>(self)->runtime = nullptr;
    Py_DECREF(self);
    PyErr_SetString(PyExc_RuntimeError, e.what());
    return nullptr;
  }
  return self;
}

// The callables this object holds, for the garbage collector: a host
// object whose method is one of them, and which holds this object, is a cycle
// only through them.
int browser_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  if (auto* cells = reinterpret_cast<BrowserObject*>(self)->cells) {
    for (const auto& cell : *cells) Py_VISIT(cell->callable);
  }
  return 0;
}

// Lets go of the callables: their dispatch threads deliver nothing more.
int browser_clear(PyObject* self) {
  if (auto* cells = reinterpret_cast<BrowserObject*>(self)->cells) {
    for (const auto& cell : *cells) Py_CLEAR(cell->callable);
  }
  return 0;
}

void browser_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  browser_clear(self);
  delete reinterpret_cast<BrowserObject*>(self)->cells;
  reinterpret_cast<BrowserObject*>(self)->cells = nullptr;
  // Drops this object's reference; a method still running keeps its own. The
  // last reference shuts the kernel down (a launched browser is ended and its
  // profile removed), which other Python threads need not wait for.
  std::shared_ptr<Runtime>* runtime = reinterpret_cast<BrowserObject*>(self)->runtime;
  reinterpret_cast<BrowserObject*>(self)->runtime = nullptr;
  if (runtime != nullptr) without_gil([runtime] { delete runtime; });
  auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free_fn(self);
  Py_DECREF(type);
}

PyType_Slot browser_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(browser_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(browser_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(browser_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(browser_clear)},
    {Py_tp_methods, browser_methods},
    {Py_tp_doc, const_cast<char*>("Browser()\n--\n\n")},
    {0, nullptr},
};

PyType_Spec browser_spec = {
    "quillet._core.Browser",
    static_cast<int>(sizeof(BrowserObject)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC,
    browser_slots,
};

// --- Module ------------------------------------------------------------------------

PyObject* module_version(PyObject*, PyObject*) { return to_str(kKernelVersion); }

PyObject* module_at_exit(PyObject*, PyObject*) {
  close_interpreter_gate();
  Py_RETURN_NONE;
}

PyMethodDef module_methods[] = {
    {"version", module_version, METH_NOARGS, "version()\n--\n\n内核版本号。"},
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef at_exit_def = {"_close_callback_dispatch", module_at_exit, METH_NOARGS, nullptr};

PyModuleDef core_module = {
    PyModuleDef_HEAD_INIT, "_core", nullptr, -1, module_methods, nullptr, nullptr, nullptr, nullptr,
};

// Dispatch threads must stop entering the interpreter before it finalizes.
bool register_exit_hook() {
  PyObject* atexit = PyImport_ImportModule("atexit");
  if (atexit == nullptr) return false;
  PyObject* hook = PyCFunction_New(&at_exit_def, nullptr);
  PyObject* result = hook ? PyObject_CallMethod(atexit, "register", "O", hook) : nullptr;
  Py_XDECREF(result);
  Py_XDECREF(hook);
  Py_DECREF(atexit);
  return result != nullptr;
}

}  // namespace
}  // namespace quillet::python

namespace quillet::python {
namespace {

// threading.main_thread().ident: the module may be imported on any thread.
bool note_main_thread() {
  PyObject* threading = PyImport_ImportModule("threading");
  if (threading == nullptr) return false;
  PyObject* main = PyObject_CallMethod(threading, "main_thread", nullptr);
  Py_DECREF(threading);
  if (main == nullptr) return false;
  PyObject* ident = PyObject_GetAttrString(main, "ident");
  Py_DECREF(main);
  if (ident == nullptr) return false;
  g_main_thread = PyLong_AsUnsignedLong(ident);
  Py_DECREF(ident);
  return !PyErr_Occurred();
}

}  // namespace
}  // namespace quillet::python

PyMODINIT_FUNC PyInit__core(void) {
  using namespace quillet::python;
  PyObject* module = PyModule_Create(&core_module);
  if (module == nullptr) return nullptr;
  if (!note_main_thread()) {
    Py_DECREF(module);
    return nullptr;
  }
  PyObject* type = PyType_FromSpec(&browser_spec);
  if (type == nullptr || PyModule_AddObjectRef(module, "Browser", type) < 0 ||
      !register_exit_hook()) {
    Py_XDECREF(type);
    Py_DECREF(module);
    return nullptr;
  }
  Py_DECREF(type);
  return module;
}
