/*
 * Fills a Config from JSON through one table that pairs each key with the member it sets.
 * `Config::deserialize` hands a default-built record to the reader, which works from that table,
 * and `config_field_index` searches the same table, so the key names and their order are kept in
 * one place.
 */
#include "config/config.h"

namespace quillet {
namespace {

const json::Record<Config>& config_record() {
  using json::field;
  // Built on the first call and shared afterwards; the language makes that first initialisation
  // thread-safe. Row order matters, because `config_field_index` reports it.
  static const json::Record<Config> kRecord{
      "Config",
      {
          field("engine", &Config::engine),
          field("rendering_mode", &Config::rendering_mode, &read_rendering_mode),
          field("profile_name", &Config::profile_name),
          field("incognito", &Config::incognito),
          field("user_agent", &Config::user_agent),
          field("viewport", &Config::viewport),
          field("proxy", &Config::proxy),
          field("cache_path", &Config::cache_path),
          field("storage_path", &Config::storage_path),
          field("cdp_url", &Config::cdp_url),
          field("cdp_target_id", &Config::cdp_target_id),
          field("cdp_target_url_contains", &Config::cdp_target_url_contains),
          field("browser_context_id", &Config::browser_context_id),
          field("locale", &Config::locale),
          field("accept_downloads", &Config::accept_downloads),
          field("default_download_path", &Config::default_download_path),
          field("extra_browser_args", &Config::extra_browser_args),
          field("command_timeout_ms", &Config::command_timeout_ms),
          field("actionability_timeout_ms", &Config::actionability_timeout_ms),
          field("network_ask_permission", &Config::network_ask_permission),
          field("auto_accept_dialogs", &Config::auto_accept_dialogs),
          field("isolated_profiles", &Config::isolated_profiles),
      },
      json::Missing::Default};
  return kRecord;
}

}  // namespace

std::string_view rendering_mode_name(RenderingMode mode) {
  return mode == RenderingMode::Hosted ? "hosted" : "headless";
}

std::string_view rendering_mode_debug(RenderingMode mode) {
  return mode == RenderingMode::Hosted ? "Hosted" : "Headless";
}

Status read_rendering_mode(json::Reader& r, RenderingMode& out) {
  std::size_t index = 0;
  QUILLET_TRY(r.read_variant({"hosted", "headless"}, index));
  // The index follows the list passed above, so reordering those names without changing this test
  // would swap the modes.
  out = index == 0 ? RenderingMode::Hosted : RenderingMode::Headless;
  return {};
}

std::size_t config_field_index(std::string_view key) {
  const auto& fields = config_record().fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Adding one keeps 0 free for an unknown key: "engine" at i = 0 answers 1, "isolated_profiles"
    // at i = 21 answers 22.
    if (fields[i].name == key) return i + 1;
  }
  return 0;
}

Status read_value(json::Reader& r, Config& out) { return r.read_record(config_record(), out); }

Result<Config> Config::deserialize(std::string_view text) {
  json::Reader r(text);
  // The defaults come from this object, since a key missing from the text leaves its member
  // untouched.
  Config config;
  QUILLET_TRY(r.read_whole(config));
  return config;
}

}  // namespace quillet
