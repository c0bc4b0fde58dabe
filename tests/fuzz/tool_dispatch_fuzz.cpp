// Tool calls as a host makes them, on the in-memory engine: each input line is
// "<tool name> <params JSON text>", read by the reader hosts' texts go through
// and dispatched through the runtime, against a fresh kernel per input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/runtime.h"
#include "fuzz_check.h"
#include "json/json.h"

namespace {

using quillet::Json;

constexpr std::size_t kMaxCalls = 8;
// Waits poll the page until their time-out; the in-memory page never changes
// by itself, so a longer wait only spends the fuzzer's time.
constexpr std::uint64_t kMaxWaitMs = 20;

// Tools that write outside the process (a file at a path of the input's
// choosing) are not exercised here.
bool writes_files(std::string_view name) { return name == "save_as_pdf"; }

void cap_wait(Json& params) {
  if (!params.is_object()) return;
  auto it = params.find("timeout_ms");
  if (it == params.end()) {
    params["timeout_ms"] = kMaxWaitMs;
  } else if (it->is_number_unsigned() && it->get<std::uint64_t>() > kMaxWaitMs) {
    *it = kMaxWaitMs;
  } else if (it->is_number_float() && it->get<double>() > double(kMaxWaitMs)) {
    *it = double(kMaxWaitMs);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  quillet::Runtime rt;
  FUZZ_CHECK(rt.init(quillet::Config{}).ok());

  for (std::size_t calls = 0; calls < kMaxCalls && !input.empty(); ++calls) {
    const std::size_t eol = input.find('\n');
    std::string_view line = input.substr(0, eol);
    input = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);

    const std::size_t space = line.find(' ');
    const std::string_view name = line.substr(0, space);
    const std::string_view params_text =
        space == std::string_view::npos ? std::string_view("{}") : line.substr(space + 1);
    if (writes_files(name)) continue;
    auto params = quillet::json::parse(params_text);
    if (!params.ok()) continue;
    if (name.starts_with("wait_for_")) cap_wait(*params);

    auto result = rt.tool_call(name, std::move(*params));
    if (!result.ok()) {
      FUZZ_CHECK(!result.error().message.empty());
    } else {
      // Every answer is writable JSON that reads back.
      auto again = quillet::json::parse(quillet::json::write(*result));
      FUZZ_CHECK(again.ok());
    }
  }
  // The kernel still answers after whatever the calls did.
  FUZZ_CHECK(rt.status().is_object());
  (void)rt.audit();
  rt.shutdown();
  return 0;
}
