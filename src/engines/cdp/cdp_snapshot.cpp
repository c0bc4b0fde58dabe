// Snapshots of the DevTools engine: the page-side extraction and the per-tab
// cache in front of it.
//
// The cache is trusted only while the page says nothing changed: the same URL,
// the same vertical scroll position and the same change generation as at the
// extraction the cache came from. The change observer (change_observer.js)
// counts every mutation except writes of the letter attribute, and the
// extraction script records the count it saw, so the extraction's own letter
// writes never make the page look changed, and a mutation made at any moment
// after the extraction always does.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "engines/cdp/cdp_engine.h"
#include "page_scripts.h"

namespace quillet {

namespace {

using event::text_member;

// One evaluation answers all three cache checks: [href, scrollY, changed].
// A document whose observer keeps no generation falls back on its dirty flag,
// which then also reports the extraction's own letter writes: the cache is
// missed more often there, never served stale.
constexpr std::string_view kCacheCheck =
    "[location.href||'',window.scrollY||0,window.__zqGen===undefined?window.__zqDirty===true:"
    "window.__zqGen!==window.__zqSeenGen]";

// Title, URL and inner size after an extraction, in one evaluation.
constexpr std::string_view kPageFacts =
    "({t:document.title||'',u:location.href||'',w:window.innerWidth,h:window.innerHeight,"
    "d:window.devicePixelRatio||1})";

std::uint64_t now_ms() {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(since).count());
}

// A page number as an unsigned 32-bit value: fraction dropped, negative and
// NaN as 0, values above the range as the largest.
std::uint32_t to_u32_saturating(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(u);
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < 0) return 0;
    return i > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(i);
  }
  const double d = v.get<double>();
  if (std::isnan(d) || d <= 0) return 0;
  if (d >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(d);
}

// Whether the page still shows what `cached` was extracted from.
bool cache_still_valid(const Json& check, const Snapshot& cached) {
  if (!check.is_array() || check.size() != 3) return false;
  const Json& href = check[0];
  const Json& scroll = check[1];
  const Json& changed = check[2];
  if (!href.is_string() || href.get_ref<const std::string&>() != cached.url) return false;
  if (!scroll.is_number() || to_u32_saturating(scroll) != cached.meta.scroll_y) return false;
  return changed.is_boolean() && !changed.get<bool>();
}

// A whole, non-zero, non-negative JSON number within 64 bits.
std::optional<std::uint64_t> positive_whole(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > 0 ? std::optional<std::uint64_t>(u) : std::nullopt;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    return i > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(i)) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

Result<Snapshot> CdpEngine::snapshot(TabId tab) {
  std::optional<Snapshot> cached;
  if (auto session = tab_session(tab); session.ok()) {
    std::shared_lock lock((*session)->mu);
    cached = (*session)->snapshot;
  }

  if (cached) {
    auto check = eval_string(tab, std::string(kCacheCheck));
    if (check.ok() && cache_still_valid(*check, *cached)) return std::move(*cached);
    // Once the page may have changed the old entry must not be served again,
    // even when the refresh below is skipped: an extraction that ran in the
    // page after its reply was given up would otherwise make it look current.
    drop_snapshot(tab);
  }

  QUILLET_TRY(refresh_snapshot(tab));

  auto session = tab_session(tab);
  if (!session.ok()) return std::move(session).error();
  TabSession& record = **session;
  Snapshot built;
  {
    std::shared_lock lock(record.mu);
    built.title = record.title;
    built.url = record.url;
    built.viewport = record.viewport;
    built.interactive = record.elements;
    built.frames = record.frames;
    built.meta = record.meta;
  }
  built.timestamp_ms = now_ms();

  if (!built.url.empty() && !built.meta.stale) {
    std::unique_lock lock(record.mu);
    record.snapshot = built;
  }
  return built;
}

Status CdpEngine::refresh_snapshot(TabId tab) {
  auto extracted = eval_string(tab, std::string(scripts::engines_cdp_extract));
  if (!extracted.ok()) {
    if (const char* log = std::getenv("QUILLET_LOG"); log && std::string_view(log) == "1") {
      std::fprintf(stderr, "[quillet] snapshot refresh skipped for tab %u (page busy): %s\n",
                   static_cast<unsigned>(tab), extracted.error().display().c_str());
    }
    if (auto session = tab_session(tab); session.ok()) {
      std::unique_lock lock((*session)->mu);
      (*session)->meta.stale = true;
    }
    return {};
  }

  auto parts = Snapshot::from_extract(*extracted);
  if (!parts.ok()) return std::move(parts).error();

  Json facts = Json::object();
  if (auto read = eval_string(tab, std::string(kPageFacts)); read.ok() && read->is_object()) facts = std::move(*read);
  const std::string title = text_member(facts, "t");
  const std::string url = text_member(facts, "u");

  auto session = tab_session(tab);
  if (!session.ok()) return std::move(session).error();
  {
    TabSession& record = **session;
    std::unique_lock lock(record.mu);
    record.elements = std::move(parts->interactive);
    record.frames = std::move(parts->frames);
    record.meta = parts->meta;
    record.meta.stale = false;
    if (!title.empty()) record.title = title;
    if (!url.empty()) record.url = url;
    ++record.snapshot_generation;
  }

  bool remembered = false;
  {
    std::shared_lock lock(viewport_mu_);
    remembered = viewport_.has_value();
  }
  if (!remembered) {
    const auto w = facts.contains("w") ? positive_whole(facts["w"]) : std::nullopt;
    const auto h = facts.contains("h") ? positive_whole(facts["h"]) : std::nullopt;
    if (w && h) {
      double scale = 1.0;
      if (auto d = facts.find("d"); d != facts.end() && d->is_number()) scale = d->get<double>();
      (void)store_page_viewport(tab, *w, *h, scale);
    }
  }
  return {};
}

Status CdpEngine::store_page_viewport(TabId tab, std::uint64_t width, std::uint64_t height, double scale) {
  auto session = tab_session(tab);
  if (!session.ok()) return std::move(session).error();
  std::unique_lock lock((*session)->mu);
  (*session)->viewport =
      Viewport{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), scale};
  return {};
}

void CdpEngine::drop_snapshot(TabId tab) {
  auto session = tab_session(tab);
  if (!session.ok()) return;
  std::unique_lock lock((*session)->mu);
  (*session)->snapshot.reset();
}

}  // namespace quillet
