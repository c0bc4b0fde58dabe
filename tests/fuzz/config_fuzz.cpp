// The kernel configuration as a host hands it over: any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/config.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto config = quillet::Config::deserialize(text);
  if (!config.ok()) {
    FUZZ_CHECK(config.error().kind == quillet::ErrorKind::InvalidArgument);
    FUZZ_CHECK(!config.error().message.empty());
    return 0;
  }
  // Reading is deterministic.
  auto again = quillet::Config::deserialize(text);
  FUZZ_CHECK(again.ok() && *again == *config);
  quillet::rendering_mode_name(config->rendering_mode);
  return 0;
}
