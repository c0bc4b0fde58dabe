// Snapshots of the DevTools engine: the page-side extraction and the per-tab
// cache in front of it.
//
// The cache is trusted only while the page says nothing changed: the same URL,
// the same scroll position, the same change generation and the same document
// in every frame walked as at the extraction the cache came from, which ran
// while nothing animated. Input drops the cache outright. The change observer
// (change_observer.js) counts every mutation except writes of the letter
// attribute, and the extraction script records the count it saw, so the
// extraction's own letter writes never make the page look changed, and a
// mutation made at any moment after the extraction always does. A document
// whose scripts are off never calls the observer back, and is never served
// from the cache.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "engine/page_script.h"
#include "engines/cdp/cdp_engine.h"
#include "json/json.h"
#include "page_scripts.h"

namespace quillet {

namespace {

// The cache check and the extraction travel in one evaluation: the page
// compares itself with the cached snapshot (its URL, its vertical scroll
// position as a saturated whole number, and whether anything changed since
// that extraction) and answers 0 when nothing did; otherwise it extracts at
// once and answers the extraction with the page's title, URL and inner size,
// read in the same task. A miss so costs one round trip instead of three.
// Only a document that the change observer watches can answer 0: a page that
// reached its document before the observer was registered, or one whose
// window outlived the document the observer watched, would otherwise look
// unchanged forever after the first extraction. The observer must so be in
// place before the extraction records the generation it has seen. An
// evaluation that installs the extraction function begins with the observer
// itself; one that only calls the function (the common case, and every cache
// hit) first asks whether the observer watches this document, and a page
// that answers -2 (it does not) gets the same evaluation again, beginning
// with the observer.
//
// The extraction function is compiled once per document and kept in the page
// under kExtractGlobal (read-only, so the page cannot swap it once it is
// there): compiling it anew for every evaluation cost more than the walk
// itself. While the tab has begun no new document since the page was last
// seen holding it, an evaluation carries only a call; a page that answers -1
// to that (a document the engine did not see begin) gets the evaluation that
// installs the function and extracts in the same go, which is also what a new
// document gets at once.
constexpr std::string_view kExtractGlobal = "__zqExtractV5";

// How long settle.js may wait for running transitions before it lets the
// extraction run, and before that, after input, for a glide the input started
// (its CAP and GLIDE); the extraction's own time is counted after them.
constexpr std::uint64_t kSettleCapMs = 500;
constexpr std::uint64_t kGlideCapMs = 1000;

// [extraction, title, URL, inner width, inner height, pixel ratio], with the
// function held in `f`; once the transitions running now have ended
// (settle.js, kept in the page as __zqSettleV1) when any is.
#define QUILLET_EXTRACTION_WITH_FACTS                                                    \
  "function facts(){return [f(),document.title||'',location.href||'',window.innerWidth," \
  "window.innerHeight,window.devicePixelRatio||1];}"                                     \
  "var s=window.__zqSettleV1;var p=typeof s==='function'?s(afterInput):null;"                      \
  "return p?p.then(facts):facts();"

const std::string& calling_extraction() {
  static const std::string body =
      "var f=window." + std::string(kExtractGlobal) +
      ";if(typeof f!=='function')return -1;" QUILLET_EXTRACTION_WITH_FACTS;
  return body;
}

const std::string& installing_extraction() {
  static const std::string body =
      "var f=" +
      scripts::fill(scripts::engines_cdp_extract,
                    {{"DEEP_FOCUS", scripts::engines_cdp_deep_focus},
                     {"INTERACTIVE_ROLES", scripts::engines_cdp_interactive_roles},
                     {"ARIA_CHECKED", scripts::engines_cdp_aria_checked},
                     {"CLIPPED_AWAY", scripts::engines_cdp_clipped_away},
                     {"SHOWN_TEXT", scripts::engines_cdp_shown_text},
                     {"ROW_CONTEXT", scripts::engines_cdp_row_context},
                     {"MODAL_OF", scripts::engines_cdp_modal_of},
                     {"SHADOW_MODAL", scripts::engines_cdp_shadow_modal},
                     {"ANIMATIONS", scripts::engines_cdp_animations},
                     {"FRAME_OFFSET", scripts::engines_cdp_frame_offset},
                     {"HEADER_PARTS", scripts::engines_cdp_header_parts}}) +
      ";try{Object.defineProperty(window,'" + std::string(kExtractGlobal) +
      "',{value:f});Object.defineProperty(window,'__zqSettleV1',{value:" +
      scripts::fill(scripts::engines_cdp_settle,
                    {{"ANIMATIONS", scripts::engines_cdp_animations},
                     {"NATIVE_PROMISE", scripts::engines_cdp_native_promise},
                     {"SCRIPTS_OFF", scripts::engines_cdp_scripts_off}}) +
      "});}catch(e){}" QUILLET_EXTRACTION_WITH_FACTS;
  return body;
}

#undef QUILLET_EXTRACTION_WITH_FACTS

// How an evaluation sees to the change observer: it installs the observer
// (which does nothing in a document it already watches), or it answers -2
// unless the observer watches the document.
enum class Watch { Install, Ask };

// The evaluation of one extraction `body`, after the cache check against
// `cached` when there is one.
std::string extraction_expression(const Snapshot* cached, const std::string& body, Watch watch,
                                  bool after_input) {
  std::string out = "(function(){var afterInput=";
  out += after_input ? "true;" : "false;";
  if (watch == Watch::Install) {
    out += scripts::engines_cdp_change_observer;
    out += ";";
  } else {
    out += "if(window.__zqObserved!==document)return -2;";
  }
  if (cached) {
    // Every frame the extraction walked must still show the document it
    // showed then ([frame, document, ...], each held weakly; null for a
    // document it could not read), and the focus must be where it was, found
    // as the extraction finds it.
    out += "function held(x){return x&&typeof x.deref==='function'?x.deref():x;}";
    out += scripts::engines_cdp_deep_focus;
    // The change observer is never called back in a document whose scripts
    // are off: its count says nothing of a change there (one an evaluation
    // made), and the page is read anew each time.
    out += scripts::engines_cdp_scripts_off;
    out +=
        "function sameFrameDocs(l){if(!Array.isArray(l))return false;"
        "for(var i=0;i+1<l.length;i+=2){var f=held(l[i]),d=null;if(!f)return false;"
        "try{d=f.contentDocument;}catch(e){}if(d!==held(l[i+1]))return false;}return true;}"
        // Each lettered field must still hold the value, tick and option
        // listed: a script's write of these changes no markup.
        "function sameStates(l){var s=window.__zqStateOf;if(!Array.isArray(l)||typeof "
        "s!=='function')"
        "return false;for(var i=0;i+1<l.length;i+=2){var e=held(l[i]);if(!e||s(e)!==l[i+1])return "
        "false;}"
        "return true;}"
        "var y=window.scrollY||0;y=y>0?Math.min(Math.floor(y),4294967295):0;"
        "if((location.href||'')===" +
        json::quoted(cached->url) + "&&y===" + std::to_string(cached->meta.scroll_y) +
        "&&window.__zqObserved===document&&window.__zqGen===window.__zqSeenGen"
        "&&sameFrameDocs(window.__zqFrameDocs)&&(window.scrollX||0)===window.__zqSeenX"
        "&&window.__zqAnimating===false&&focused()===(held(window.__zqFocus)||null)"
        "&&sameStates(window.__zqStates)&&!scriptsOff())return 0;";
  }
  return out + body + "})()";
}

// The answer of a page that does not hold the extraction function (-1), or
// whose document the change observer does not watch (-2).
bool answered(const Result<Json>& answer, int marker) {
  return answer.ok() && answer->is_number_integer() && *answer == marker;
}
bool is_not_installed(const Result<Json>& answer) { return answered(answer, -1); }
bool is_unwatched(const Result<Json>& answer) { return answered(answer, -2); }

// The hit answer of a checked extraction.
bool is_cache_hit(const Json& answer) { return answer.is_number() && answer == 0; }

std::uint64_t now_ms() {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(since).count());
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

void CdpEngine::note_lettered(TabId tab) {
  lettered_tab_gone_.store(false, std::memory_order_release);
  lettered_tab_.store(tab, std::memory_order_release);
}

Result<Snapshot> CdpEngine::snapshot(TabId tab) {
  std::optional<Snapshot> cached;
  if (auto session = tab_session(tab); session.ok()) {
    std::shared_lock lock((*session)->mu);
    cached = (*session)->snapshot;
  }

  if (cached) {
    auto answer = run_extraction(tab, &*cached);
    if (answer.ok() && is_cache_hit(*answer)) {
      note_lettered(tab);
      return std::move(*cached);
    }
    // Once the page may have changed the old entry must not be served again,
    // even when the extraction is given up: one that ran in the page after
    // its reply was abandoned would otherwise make it look current.
    drop_snapshot(tab);
    QUILLET_TRY(store_extraction(tab, std::move(answer)));
  } else {
    QUILLET_TRY(refresh_snapshot(tab));
  }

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
  note_lettered(tab);

  if (!built.url.empty() && !built.meta.stale) {
    std::unique_lock lock(record.mu);
    record.snapshot = built;
  }
  return built;
}

Status CdpEngine::refresh_snapshot(TabId tab) {
  return store_extraction(tab, run_extraction(tab, nullptr));
}

Result<Json> CdpEngine::run_extraction(TabId tab, const Snapshot* cached) {
  auto session = tab_session(tab);
  std::uint64_t documents = 0;
  bool holds = false;
  if (session.ok()) {
    TabSession& record = **session;
    documents = record.documents_begun.load(std::memory_order_acquire);
    std::shared_lock lock(record.mu);
    holds = record.extractor_seen_at == documents;
  }
  // The observer is installed along with the extraction function, so a
  // document that holds the function is almost always watched already: the
  // call only asks, and gets the observer in a second evaluation when not.
  const std::string& body = holds ? calling_extraction() : installing_extraction();
  // The first extraction after input lets the page draw two frames first.
  const bool after_input =
      session.ok() && (*session)->input_unsettled.exchange(false, std::memory_order_acq_rel);
  // A document whose markup is in while the scripts that build it still load
  // (an app's bundle from a slow server) is waited for as long as any read
  // waits for one: the extraction's own short time-out would end the wait
  // first, and the page would be read before its scripts ran.
  if (session.ok()) await_commit(**session, kDeferredScriptsWaitMs + kShortEvalMs);
  const auto extract = [&](const std::string& expression) -> Result<Json> {
    if (!session.ok()) return session.error();
    return eval_on(**session, expression,
                   kShortEvalMs + kSettleCapMs + (after_input ? kGlideCapMs : 0));
  };
  auto answer = extract(
      extraction_expression(cached, body, holds ? Watch::Ask : Watch::Install, after_input));
  if (holds && is_unwatched(answer)) {
    answer =
        extract(extraction_expression(cached, calling_extraction(), Watch::Install, after_input));
  }
  if (holds && is_not_installed(answer)) {
    // The cache check said "changed" already: this one only extracts.
    answer = extract(
        extraction_expression(nullptr, installing_extraction(), Watch::Install, after_input));
  }
  if (session.ok() && answer.ok() && answer->is_array()) {
    std::unique_lock lock((*session)->mu);
    (*session)->extractor_seen_at = documents;
  }
  return answer;
}

Status CdpEngine::store_extraction(TabId tab, Result<Json> extracted) {
  if (!extracted.ok()) {
    // A crashed page has nothing to show: its last elements are not answered
    // as if it were only busy.
    if (auto session = tab_session(tab);
        session.ok() && (*session)->crashed.load(std::memory_order_acquire)) {
      drop_snapshot(tab);
      return std::move(extracted).error();
    }
    if (const char* log = std::getenv("QUILLET_LOG"); log && std::string_view(log) == "1") {
      std::fprintf(stderr, "[quillet] snapshot refresh skipped for tab %u (page busy): %s\n",
                   static_cast<unsigned>(tab), extracted.error().display().c_str());
    }
    if (auto session = tab_session(tab); session.ok()) {
      TabSession& record = **session;
      record.letters_in_doubt.store(true, std::memory_order_release);
      std::unique_lock lock(record.mu);
      // The elements of the document the tab has left are not the page's,
      // busy or not: the caller would act on letters that its new page gives
      // to others.
      if (record.elements_document != record.documents_begun.load(std::memory_order_acquire)) {
        record.elements.clear();
        record.frames.clear();
        record.meta = SnapshotMeta{};
      }
      record.meta.stale = true;
    }
    return {};
  }

  // [extraction, title, URL, inner width, inner height, pixel ratio]; a
  // script that threw answers an error object, which the parser turns down.
  static const Json kNoAnswer;
  const bool listed = extracted->is_array() && extracted->size() == 6;
  auto parts = Snapshot::from_extract(listed ? (*extracted)[0] : kNoAnswer);
  if (!parts.ok()) return std::move(parts).error();
  const Json& facts = *extracted;
  const auto text_at = [&](std::size_t i) {
    return facts[i].is_string() ? facts[i].get<std::string>() : std::string();
  };
  const std::string title = text_at(1);
  const std::string url = text_at(2);

  auto session = tab_session(tab);
  if (!session.ok()) return std::move(session).error();
  {
    TabSession& record = **session;
    std::unique_lock lock(record.mu);
    record.elements = std::move(parts->interactive);
    record.frames = std::move(parts->frames);
    record.meta = parts->meta;
    record.meta.stale = false;
    record.elements_document = record.documents_begun.load(std::memory_order_acquire);
    record.letters_in_doubt.store(false, std::memory_order_release);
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
    const auto w = positive_whole(facts[3]);
    const auto h = positive_whole(facts[4]);
    if (w && h) {
      const double scale = facts[5].is_number() ? facts[5].get<double>() : 1.0;
      (void)store_page_viewport(tab, *w, *h, scale);
    }
  }
  return {};
}

Status CdpEngine::store_page_viewport(TabId tab, std::uint64_t width, std::uint64_t height,
                                      double scale) {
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
