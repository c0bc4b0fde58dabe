// The tool catalogue and the context every tool handler reads its input through.
//
// A `Tool` is one immutable catalogue entry: name, description, parameter table,
// example text, handler, the capabilities the engine must report for it and the
// parameters whose values are secret (the kernel's audit log masks them).
// `tools::registry` holds every entry in the catalogue's fixed family order; the
// entries are built once, on first use, and shared read-only afterwards, so the
// registry is safe to read from any number of threads and its references stay
// valid for the life of the program. `tools::list_json` and `Tool::serialize_value` write
// the tool list that hosts hand to a language model.
//
// A `ToolCtx` lives for one tool call on one thread: it owns a copy of the call's
// parameters and borrows the kernel as the `KernelServices` the tools use. Its
// getters read parameters strictly (no conversion between JSON types) and fail
// with kind invalid_argument and the messages "missing required param '{}'" or
// "param '{}': {}". `target_tab` picks the tab a tool acts on and may open one
// at "about:blank"; `element_ref` parses "id" / "ref"; `resolve_element` finds
// the referenced element in a fresh snapshot, or in the live page. Nothing here takes a lock of its
// own; the engine guards its state.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/snapshot.h"
#include "json/json.h"
#include "tools/kernel_services.h"

namespace quillet {

class ToolCtx;

// Runs one tool: reads the context, answers the tool's JSON result or an error.
using ToolHandler = Result<Json> (*)(const ToolCtx& ctx);

using StringList = std::vector<std::string>;

struct Tool {
  // Parameter name to parameter schema ({"type", "description", "required",
  // "default", "enum", "items"}); always an object.
  Json params;
  std::string name;
  std::string description;
  // Example parameters as JSON text; never parsed.
  std::string example;
  ToolHandler handler = nullptr;
  // Capabilities the engine must report for the tool to be listed and callable.
  // (Named so because `requires` is a keyword.)
  std::span<const Capability> requirements;
  // False for the tools that answer without the engine (done, export_replay):
  // they keep working once the engine has lost its browser.
  bool reaches_engine = true;
  // Parameters whose values are secret, so the audit log records "***" for
  // them at every depth: `secret_params` masked whole, whatever their type;
  // `secret_maps` (objects) keep their keys and have every member value masked.
  std::span<const std::string_view> secret_params = {};
  std::span<const std::string_view> secret_maps = {};

  // {"description", "example" (the text as a string), "name", "params", "schema"}
  Json serialize_value() const;
  // Whether the engine reports every required capability.
  bool offered(const Capabilities& caps) const { return caps.satisfies(requirements); }
};

namespace tools {

// Every tool, in the catalogue's fixed family order. Built once, shared.
const std::vector<Tool>& registry();
// The first tool named exactly `name` (case matters), or nullptr.
const Tool* find(std::string_view name);
// The tool-list entries of every tool the capabilities offer, in registry order.
Json list_json(std::span<const Tool> catalogue, const Capabilities& caps);

// A parameter schema: {"type": type} with the given members added.
using SchemaMembers = std::initializer_list<std::pair<std::string_view, Json>>;
Json param_schema(std::string_view type, SchemaMembers members = {});
// A parameter table: name to parameter schema.
Json table(std::initializer_list<std::pair<std::string_view, Json>> entries);

// The predicate of a wait: true when the condition holds; an error ends the wait.
using WaitPredicate = std::function<Result<bool>()>;

// The duration form of a time-out in messages: "0ns", "250ms", "5s", "1.5s".
std::string duration_text(std::uint64_t timeout_ms);

// The CSS selector that finds the element carrying a snapshot letter,
// [data-zq="x"], with the letter escaped for a CSS string.
std::string letter_selector(std::string_view letter);
// A page script that finds the element carrying `letter` as the engine's own
// actions do (the find prelude defines `__zqFind`: open shadow roots and
// same-origin frames too), then runs `script` with its __LETTER__ and
// __SELECTOR__ filled.
std::string element_script(std::string_view script, std::string_view letter);
// The first UTF-8 character of `text` (a whole character; a broken sequence
// gives its first byte); empty for an empty text.
std::string first_char(std::string_view text);
// `text` as a snapshot letter: refused with kind invalid_argument when it
// holds more than one character. A name such as "email" cut to its first
// letter would act on whatever element holds "e" and answer ok. `what` names
// the parameter in the message, `elsewhere` how other elements are reached
// (by default: the 'ref' parameter). An empty text is answered as it stands.
Result<std::string> snapshot_letter(
    std::string_view text, std::string_view what,
    std::string_view elsewhere =
        "reach other elements with 'ref' {kind: css|xpath|text|role, value}");

// Runs a page script that only reads (`Engine::evaluate`). A script the engine
// could not run answers none, which the read tools show as their empty value;
// a page that could not be asked (`Engine::page_unreadable`: a dialog open on
// it, its renderer gone) or did not answer fails with the engine's error, so
// that it never reads as a page without the thing asked for.
Result<std::optional<Json>> read_page(Engine& engine, TabId tab, const std::string& script);

}  // namespace tools

class ToolCtx {
 public:
  ToolCtx(Json params, KernelServices& kernel);

  const Json& params() const { return params_; }
  KernelServices& kernel() const { return kernel_; }
  Engine& engine() const;

  // Required parameter: "missing required param '{}'" when absent; null or a
  // value of the wrong type or range gives "param '{}': {}".
  // T: double, StringList, bool, std::uint32_t, std::string.
  template <class T>
  Result<T> param(std::string_view name) const;

  // Optional parameter: absent and null give none.
  // T: std::int64_t, double, bool, std::string, std::uint16_t, std::uint64_t,
  // Json (any value but null).
  template <class T>
  Result<std::optional<T>> opt(std::string_view name) const;
  // Optional unsigned size ("expected usize" in messages; std::size_t is the
  // same type as std::uint64_t here, hence its own name).
  Result<std::optional<std::size_t>> opt_usize(std::string_view name) const;

  // The member "tab" as a TabId, when present and not null.
  Result<std::optional<TabId>> opt_tab() const;
  // "tab", else the engine's active tab, else a new active tab at "about:blank".
  Result<TabId> target_tab() const;
  // The reference named by "id" (a snapshot letter; only its first character
  // counts) or "ref" {kind, value}; "id" wins.
  Result<ElementRef> element_ref() const;
  // The first element of a fresh snapshot of `tab` that the reference names;
  // a css, xpath or text reference the snapshot lists nowhere is looked up
  // in the live page (`Engine::locate_element`).
  Result<SnapshotElement> resolve_element(TabId tab) const;

  // Marks the parameter `param` and the member `result_key` of this call's
  // answer as secrets that the audit log keeps masked (what the handler
  // learnt while it ran: the text it typed went into a password field).
  void keep_secret(std::string param, std::string result_key) const;
  const std::vector<std::string>& secret_params() const { return secret_params_; }
  const std::vector<std::string>& secret_results() const { return secret_results_; }

 private:
  // The member, or nullptr when absent or when the parameters are no object.
  const Json* member(std::string_view name) const;

  Json params_;
  KernelServices& kernel_;
  mutable std::vector<std::string> secret_params_;
  mutable std::vector<std::string> secret_results_;
};

// The first element of `elements` that `ref` names: a snapshot letter, a role
// (ASCII case folded) or an equal entry of `refs`. Kind dom "element {} not
// found" when none does; invalid_argument "bad snapshot id" for a letter
// reference without a character.
Result<SnapshotElement> find_element(const std::vector<SnapshotElement>& elements,
                                     const ElementRef& ref);

}  // namespace quillet
