// Placeholders for the snapshot, element-action and raw-input operations of the
// DevTools engine until their own files (cdp_snapshot.cpp, cdp_actions.cpp,
// cdp_input.cpp) land; this file goes away with them. Each operation answers
// kind unsupported and sends nothing.
#include "engines/cdp/cdp_engine.h"

namespace quillet {

// The tab id is never looked up, so an unknown or closed tab gets the same unsupported answer as
// an open one.
Result<Snapshot> CdpEngine::snapshot(TabId) { return unsupported("snapshots yet"); }
Status CdpEngine::refresh_snapshot(TabId) { return unsupported("snapshots yet"); }
// Unlike its neighbours this one does its work: it replaces the viewport kept in the tab's record
// and sends the browser nothing. A failed tab lookup is answered with its own error and nothing is
// stored.
Status CdpEngine::store_page_viewport(TabId tab, std::uint64_t width, std::uint64_t height, double scale) {
  auto session = tab_session(tab);
  if (!session.ok()) return std::move(session).error();
  // Width, height and scale change together under the write lock, so a reader holding the shared
  // lock never sees a new width with an old scale.
  std::unique_lock lock((*session)->mu);
  (*session)->viewport = Viewport{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), scale};
  return {};
}
// Also does its work. A tab that cannot be found is passed over silently, and dropping twice does
// no harm.
void CdpEngine::drop_snapshot(TabId tab) {
  auto session = tab_session(tab);
  if (!session.ok()) return;
  std::unique_lock lock((*session)->mu);
  (*session)->snapshot.reset();
}

// Neither the tab nor the element reference is checked before the refusal.
Status CdpEngine::click(TabId, const ElementRef&) { return unsupported("element actions yet"); }
Status CdpEngine::double_click(TabId, const ElementRef&) { return unsupported("element actions yet"); }
Status CdpEngine::right_click(TabId, const ElementRef&) { return unsupported("element actions yet"); }
Status CdpEngine::fill(TabId, const ElementRef&, const std::string&) { return unsupported("element actions yet"); }
Status CdpEngine::select_option(TabId, const ElementRef&, const std::string&) {
  return unsupported("element actions yet");
}
Status CdpEngine::set_checked(TabId, const ElementRef&, bool) { return unsupported("element actions yet"); }
Status CdpEngine::upload_files(TabId, const ElementRef&, const std::vector<std::string>&) {
  return unsupported("element actions yet");
}
Status CdpEngine::type_text(TabId, const ElementRef&, const std::string&, bool) {
  return unsupported("element actions yet");
}
Status CdpEngine::insert_text(TabId, const std::string&) { return unsupported("text insertion yet"); }
Status CdpEngine::dispatch_input(TabId, const InputEvent&) { return unsupported("raw input yet"); }

}  // namespace quillet
