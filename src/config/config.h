// The kernel configuration: one record of 22 keys that a host hands over as
// JSON text at init, every key optional with a fixed default.
//
// `Config::deserialize` reads the text: an object (keys matched exactly and
// case-sensitively, in any order; unknown keys skipped, but their values must
// be well formed; a listed key given twice fails) or an array of the values in
// declaration order (a shorter array leaves the rest at their defaults). A
// failed read answers an error of kind invalid_argument whose message is the
// reader's description completed with its position ("duplicate field `engine`
// at line 1 column 30"); callers put it into their own frame ("json: {}",
// "invalid config: {}"). Ten keys are only stored: nothing reads them.
// A plain value, copied whole; all functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error.h"
#include "engine/viewport.h"
#include "json/reader.h"

namespace quillet {

enum class RenderingMode : std::uint8_t {
  Hosted = 0,
  Headless = 1,
};

// "hosted" / "headless": the JSON names, as the status report writes them.
std::string_view rendering_mode_name(RenderingMode mode);
// "Hosted" / "Headless": the debug names of the init diagnostic line.
std::string_view rendering_mode_debug(RenderingMode mode);
// Reads a mode: the string "hosted" or "headless", or an object whose only
// member is named so with the value null. Other names fail "unknown variant";
// null, booleans, numbers, arrays and objects of another size fail "expected value".
Status read_rendering_mode(json::Reader& r, RenderingMode& out);

struct Config {
  std::string engine = "mock";
  RenderingMode rendering_mode = RenderingMode::Headless;
  std::string profile_name = "default";   // stored only
  bool incognito = false;                 // stored only
  std::optional<std::string> user_agent;  // stored only
  std::optional<Viewport> viewport;
  std::optional<std::string> proxy;         // stored only
  std::optional<std::string> cache_path;    // stored only
  std::optional<std::string> storage_path;  // stored only
  std::optional<std::string> cdp_url;
  std::optional<std::string> cdp_target_id;
  std::optional<std::string> cdp_target_url_contains;
  std::optional<std::string> browser_context_id;
  std::optional<std::string> locale;  // stored only
  bool accept_downloads = false;
  std::optional<std::string> default_download_path;
  std::vector<std::string> extra_browser_args;  // stored only
  std::uint64_t command_timeout_ms = 0;
  std::uint64_t actionability_timeout_ms = 5000;
  bool network_ask_permission = false;  // stored only
  bool auto_accept_dialogs = true;      // stored only
  bool isolated_profiles = false;

  // The record with every key at its default.
  static Config default_config() { return Config{}; }

  // Reads one whole JSON text (see the header comment).
  static Result<Config> deserialize(std::string_view text);

  bool operator==(const Config&) const = default;
};

// The position 1 to 22 of a key in declaration order, or 0 for a key to skip.
std::size_t config_field_index(std::string_view key);

// The record reader's entry for a Config (object or array form, missing keys
// keep the target's values).
Status read_value(json::Reader& r, Config& out);

}  // namespace quillet
