// A test engine that hands every operation of the engine interface, unchanged,
// to an inner engine. Test engines derive from it and override only the
// operations they record, answer themselves or make fail; everything else,
// the interface's defaulted operations included, reaches the inner engine, so
// the inner engine's own answers are what a test sees unless it says otherwise.
//
// The inner engine is borrowed and must outlive this one. This class calls it
// only from its operations, never while being built or destroyed, so a
// subclass may pass an engine it holds as a member.
//
// Locking: none of its own; each call runs under whatever rule the inner
// engine keeps, and a subclass guards whatever it records.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/engine.h"

namespace quillet::testing {

// Calls the inner engine makes on itself do not come back here. If its new_window calls its own
// new_tab, as TinyEngine's does, a subclass that overrides just new_tab does not see that tab
// being opened, so a test that must see both has to override both.
class ForwardingEngine : public Engine {
 public:
  // Only binds the reference. When the inner engine is a member of the subclass it has not been
  // constructed yet at this point, because bases come before members, so calling into it here
  // would be undefined.
  explicit ForwardingEngine(Engine& inner) : inner_(inner) {}
  ~ForwardingEngine() override = default;

  // A copy would borrow the same inner engine without the caller noticing, and a reference member
  // cannot be pointed elsewhere by assignment.
  ForwardingEngine(const ForwardingEngine&) = delete;
  ForwardingEngine& operator=(const ForwardingEngine&) = delete;

  // --- Every operation, in the interface's order ---
  std::string_view name() const override { return inner_.name(); }
  // The interface has a body for this that claims all capabilities. Without the forward, an inner
  // engine that reports fewer flags would look complete.
  Capabilities capabilities() const override { return inner_.capabilities(); }
  // Also has a default body, one that answers nullopt, so leaving this out would still compile but
  // hide the inner engine's address.
  std::optional<std::string> devtools_page_url(TabId tab) override {
    return inner_.devtools_page_url(tab);
  }
  std::optional<std::string> devtools_endpoint() override { return inner_.devtools_endpoint(); }

  // The id is the inner engine's own and needs no translation, so it fits the other operations
  // here as well as calls made directly on the inner engine.
  Result<TabId> new_tab(const std::string& url, const TabOptions& options) override {
    return inner_.new_tab(url, options);
  }
  Status close_tab(TabId tab) override { return inner_.close_tab(tab); }
  std::vector<TabInfo> list_tabs() override { return inner_.list_tabs(); }
  Status switch_tab(TabId tab) override { return inner_.switch_tab(tab); }
  std::optional<TabId> active_tab() override { return inner_.active_tab(); }
  // Goes to the inner new_window and not through this class's new_tab, so the inner engine decides
  // what a window is.
  Result<TabId> new_window(const std::string& url, const TabOptions& options) override {
    return inner_.new_window(url, options);
  }

  // The Status comes back as it was given, error kind and message included, so tests can compare
  // either with what the inner engine reports.
  Status navigate(TabId tab, const std::string& url) override { return inner_.navigate(tab, url); }
  Status go_back(TabId tab) override { return inner_.go_back(tab); }
  Status go_forward(TabId tab) override { return inner_.go_forward(tab); }
  Status reload(TabId tab) override { return inner_.reload(tab); }
  Status stop_loading(TabId tab) override { return inner_.stop_loading(tab); }

  // A subclass that overrides this also changes what locate_element finds for letters, because
  // that lookup uses this engine's snapshot.
  Result<Snapshot> snapshot(TabId tab) override { return inner_.snapshot(tab); }
  Result<std::string> page_text(TabId tab) override { return inner_.page_text(tab); }
  Result<std::string> page_html(TabId tab) override { return inner_.page_html(tab); }
  Result<std::vector<Link>> extract_links(TabId tab) override { return inner_.extract_links(tab); }
  Result<std::vector<Image>> extract_images(TabId tab) override {
    return inner_.extract_images(tab);
  }
  Result<std::vector<std::vector<std::string>>> extract_table(TabId tab) override {
    return inner_.extract_table(tab);
  }
  Result<Json> evaluate_xpath(TabId tab, const std::string& expression) override {
    return inner_.evaluate_xpath(tab, expression);
  }

  // The target is passed on unresolved. A letter from a snapshot that a subclass made up therefore
  // means nothing special to the inner engine here; a test that wants such a click to work has to
  // override click too.
  Status click(TabId tab, const ElementRef& target) override { return inner_.click(tab, target); }
  Status fill(TabId tab, const ElementRef& target, const std::string& value) override {
    return inner_.fill(tab, target, value);
  }
  Status select_option(TabId tab, const ElementRef& target, const std::string& value) override {
    return inner_.select_option(tab, target, value);
  }
  Status set_checked(TabId tab, const ElementRef& target, bool checked) override {
    return inner_.set_checked(tab, target, checked);
  }
  Status upload_files(TabId tab, const ElementRef& target,
                      const std::vector<std::string>& paths) override {
    return inner_.upload_files(tab, target, paths);
  }
  Status inject_css(TabId tab, const std::string& css) override {
    return inner_.inject_css(tab, css);
  }

  Status dispatch_input(TabId tab, const InputEvent& event) override {
    return inner_.dispatch_input(tab, event);
  }
  Result<Json> evaluate(TabId tab, const std::string& expression) override {
    return inner_.evaluate(tab, expression);
  }

  Status set_viewport(TabId tab, const Viewport& viewport) override {
    return inner_.set_viewport(tab, viewport);
  }
  Result<RgbaImage> capture_rgba(TabId tab) override { return inner_.capture_rgba(tab); }
  std::optional<ViewHandle> view_handle(TabId tab) override { return inner_.view_handle(tab); }
  Result<ViewFrame> capture_view_frame(TabId tab) override {
    return inner_.capture_view_frame(tab);
  }
  Status set_touch_emulation(TabId tab, bool enabled) override {
    return inner_.set_touch_emulation(tab, enabled);
  }
  // Three doubles in a row: a swapped pair would compile, so the order has to be kept by hand.
  Status set_geolocation(TabId tab, double latitude, double longitude, double accuracy) override {
    return inner_.set_geolocation(tab, latitude, longitude, accuracy);
  }
  Status set_timezone(TabId tab, const std::string& timezone_id) override {
    return inner_.set_timezone(tab, timezone_id);
  }
  Result<EncodedImage> capture_encoded(TabId tab, const std::string& format) override {
    return inner_.capture_encoded(tab, format);
  }

  Result<std::string> title(TabId tab) override { return inner_.title(tab); }
  Result<std::string> url(TabId tab) override { return inner_.url(tab); }

  Result<std::vector<Cookie>> get_cookies(TabId tab,
                                          const std::optional<std::string>& domain) override {
    return inner_.get_cookies(tab, domain);
  }
  Status set_cookie(TabId tab, const Cookie& cookie) override {
    return inner_.set_cookie(tab, cookie);
  }
  // Domain first, name second. Both have the same type, so swapping them would compile and quietly
  // match other cookies or none.
  Status delete_cookies(TabId tab, const std::optional<std::string>& domain,
                        const std::optional<std::string>& name) override {
    return inner_.delete_cookies(tab, domain, name);
  }
  // Two layers pass through untouched: the Result may hold an error, and a successful one may
  // still hold an empty optional.
  Result<std::optional<std::string>> storage_get(TabId tab, const std::string& key) override {
    return inner_.storage_get(tab, key);
  }
  Status storage_set(TabId tab, const std::string& key, const std::string& value) override {
    return inner_.storage_set(tab, key, value);
  }
  Result<std::unordered_map<std::string, std::string>> storage_all(TabId tab) override {
    return inner_.storage_all(tab);
  }
  Status storage_clear(TabId tab) override { return inner_.storage_clear(tab); }

  Status block_urls(TabId tab, const std::vector<std::string>& patterns, bool enabled) override {
    return inner_.block_urls(tab, patterns, enabled);
  }
  Status set_interception(TabId tab, const std::vector<std::string>& patterns,
                          bool enabled) override {
    return inner_.set_interception(tab, patterns, enabled);
  }
  Status set_basic_auth(TabId tab, const std::string& user, const std::string& password) override {
    return inner_.set_basic_auth(tab, user, password);
  }

  std::vector<PageEvent> take_events(TabId tab) override { return inner_.take_events(tab); }
  std::uint64_t tab_change_seq(TabId tab) override { return inner_.tab_change_seq(tab); }
  // Blocks for as long as the inner engine does. A subclass that overrides this and calls it with
  // its own lock held would keep other threads off that lock for the whole wait.
  std::pair<std::uint64_t, bool> wait_tab_change(TabId tab, std::uint64_t seen,
                                                 std::chrono::milliseconds timeout) override {
    return inner_.wait_tab_change(tab, seen, timeout);
  }
  // This number and the seen value of wait_engine_change belong to the same counter. A subclass
  // that makes up one should make up the other, or the wait compares unrelated numbers.
  std::uint64_t engine_change_seq() override { return inner_.engine_change_seq(); }
  std::pair<std::uint64_t, bool> wait_engine_change(std::uint64_t seen,
                                                    std::chrono::milliseconds timeout) override {
    return inner_.wait_engine_change(seen, timeout);
  }

  // The callback arrives by value and is moved on, so this class keeps none. Calls made through it
  // go straight to the callable and cannot be recorded here; a subclass that wants to see them has
  // to wrap the callback before passing it on. An empty optional is passed on as well.
  Status set_event_callback(TabId tab, std::optional<EventCallback> callback) override {
    return inner_.set_event_callback(tab, std::move(callback));
  }
  Status set_frame_callback(TabId tab, std::optional<FrameCallback> callback) override {
    return inner_.set_frame_callback(tab, std::move(callback));
  }
  // Separate from set_frame_callback, so overriding one does not cover the other.
  Status set_encoded_frame_callback(TabId tab,
                                    std::optional<EncodedFrameCallback> callback) override {
    return inner_.set_encoded_frame_callback(tab, std::move(callback));
  }

  std::optional<PendingDialog> pending_dialog(TabId tab) override {
    return inner_.pending_dialog(tab);
  }
  // The default body reports success without doing anything. Were this forward missing, a test
  // would see the dialog accepted while the inner engine had never heard of it. The same goes for
  // dismiss_dialog.
  Status accept_dialog(TabId tab, const std::optional<std::string>& prompt_text) override {
    return inner_.accept_dialog(tab, prompt_text);
  }
  Status dismiss_dialog(TabId tab) override { return inner_.dismiss_dialog(tab); }

  // Not built from two calls to click, so a subclass that counts clicks does not see this one.
  Status double_click(TabId tab, const ElementRef& target) override {
    return inner_.double_click(tab, target);
  }
  Status right_click(TabId tab, const ElementRef& target) override {
    return inner_.right_click(tab, target);
  }
  Status type_text(TabId tab, const ElementRef& target, const std::string& text,
                   bool clear) override {
    return inner_.type_text(tab, target, text, clear);
  }
  Status insert_text(TabId tab, const std::string& text) override {
    return inner_.insert_text(tab, text);
  }

  // No record is kept here of which streams run, so starting twice or stopping an idle tab is for
  // the inner engine to judge.
  Status start_screencast(TabId tab, const FrameStreamOptions& options) override {
    return inner_.start_screencast(tab, options);
  }
  Status stop_screencast(TabId tab) override { return inner_.stop_screencast(tab); }
  Result<std::vector<std::uint8_t>> print_pdf(TabId tab) override { return inner_.print_pdf(tab); }
  Result<std::vector<HistoryEntry>> history(TabId tab) override { return inner_.history(tab); }
  Result<Json> accessibility_tree(TabId tab) override { return inner_.accessibility_tree(tab); }

  // Context ids, like tab ids, are the inner engine's and go back to it unchanged in the calls
  // below.
  Result<ContextId> create_browser_context() override { return inner_.create_browser_context(); }
  Status dispose_browser_context(ContextId context) override {
    return inner_.dispose_browser_context(context);
  }
  Result<TabId> new_tab_in_context(const std::string& url, const TabOptions& options,
                                   ContextId context) override {
    return inner_.new_tab_in_context(url, options, context);
  }
  // The default answers nullopt for whatever context is asked, so this forward is what lets an
  // inner engine's id through.
  std::optional<std::string> browser_context_devtools_id(ContextId context) override {
    return inner_.browser_context_devtools_id(context);
  }
  Result<ContextId> adopt_browser_context(const std::string& browser_context_id) override {
    return inner_.adopt_browser_context(browser_context_id);
  }

  // The default is an empty list, which a test could not tell from an inner engine with nothing
  // waiting.
  std::vector<Json> pending_requests(TabId tab) override { return inner_.pending_requests(tab); }
  // An absent body or absent headers stay absent; neither is turned into an empty value on the
  // way.
  Status fulfill_request(TabId tab, const std::string& request_id, std::uint16_t status,
                         const std::optional<std::vector<std::uint8_t>>& body,
                         const std::optional<Json>& headers) override {
    return inner_.fulfill_request(tab, request_id, status, body, headers);
  }
  Status continue_request(TabId tab, const std::string& request_id) override {
    return inner_.continue_request(tab, request_id);
  }
  // Takes the same arguments as fulfill_request, so the compiler would not notice if one forwarded
  // to the other.
  Status modify_response(TabId tab, const std::string& request_id, std::uint16_t status,
                         const std::optional<std::vector<std::uint8_t>>& body,
                         const std::optional<Json>& headers) override {
    return inner_.modify_response(tab, request_id, status, body, headers);
  }
  Status abort_request(TabId tab, const std::string& request_id) override {
    return inner_.abort_request(tab, request_id);
  }

  // A letter is looked up in this engine's snapshot (which a test may
  // answer itself), as the in-memory engine looks it up in its own.
  Result<SnapshotElement> locate_element(TabId tab, const ElementRef& target) override {
    // The qualified name runs the interface's own body, but on this object, so the snapshot it
    // asks for is the subclass's if there is one. Sending a letter to the inner engine would
    // search the inner snapshot and miss elements a test made up. Other kinds of target do not
    // depend on that and go straight on.
    if (target.kind == ElementRefKind::Snapshot) return Engine::locate_element(tab, target);
    return inner_.locate_element(tab, target);
  }

  // The start comes first and the end second; they share a type, so a swap would drag backwards
  // without a compile error.
  Status drag(TabId tab, const ElementRef& from, const ElementRef& to) override {
    return inner_.drag(tab, from, to);
  }

  // An empty optional means there is no error to report and is passed on as such. A test that
  // plays a lost connection overrides this one, and the other operations still reach the inner
  // engine unless they are overridden too.
  std::optional<EngineError> connection_error() override { return inner_.connection_error(); }
  std::optional<EngineError> page_unreadable(TabId tab) override {
    return inner_.page_unreadable(tab);
  }

 private:
  // Bound once and never null, but not owned: destroying this engine leaves the inner one running.
  Engine& inner_;
};

}  // namespace quillet::testing
