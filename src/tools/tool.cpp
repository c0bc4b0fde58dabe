/*
 * Joins the tool families into one catalogue and gives handlers typed access to a call's
 * parameters, tab and element. registry gathers the records once, and find and list_json serve
 * lookups and listings over them. A ToolCtx holds the parameters of one call: param and opt fetch
 * a member and convert it through the JSON reader, target_tab settles the tab, and resolve_element
 * turns "id" or "ref" into a snapshot element. The text and script helpers in between are shared
 * by the handlers, and snapshot_letter and first_char also carry the rules for element letters
 * used by the context.
 */
#include "tools/tool.h"

#include "tools/advanced.h"
#include "tools/cookies.h"
#include "tools/device.h"
#include "tools/dialog.h"
#include "tools/extract.h"
#include "tools/form.h"
#include "tools/misc.h"
#include "tools/network.h"
#include "tools/page.h"
#include "tools/pdf.h"
#include "tools/tabs.h"

#include <algorithm>
#include <limits>

#include "engine/page_script.h"
#include "json/debug.h"
#include "json/reader.h"
#include "page_scripts.h"
#include "tools/input_schema.h"
#include "tools/interact.h"
#include "tools/nav.h"

namespace quillet {

// --- Catalogue -----------------------------------------------------------------

Json Tool::serialize_value() const {
  // The schema is computed from this record on each call and not stored, so it follows "params"
  // without a second place to update.
  Json entry = Json::object();
  entry["description"] = description;
  entry["example"] = example;
  entry["name"] = name;
  entry["params"] = params;
  entry["schema"] = tool::input_schema(*this);
  return entry;
}

namespace tools {
namespace {

using Family = std::vector<Tool> (*)();

// The families in the catalogue's fixed order.
constexpr Family kFamilies[] = {
    nav::tools,    interact::tools, extract::tools,  nav::wait_tools, form::tools,
    page::tools,   cookies::tools,  advanced::tools, tabs::tools,     misc::tools,
    dialog::tools, network::tools,  pdf::tools,      device::tools,
};

}  // namespace

// Initialisation of a local static is thread-safe, so concurrent first calls build a single
// catalogue. Since the vector does not change afterwards, the pointers that find returns stay
// valid.
const std::vector<Tool>& registry() {
  // Built once: the records never change, and every tool call looks here.
  static const std::vector<Tool> catalogue = [] {
    std::vector<Tool> all;
    for (Family family : kFamilies) {
      std::vector<Tool> records = family();
      // Moves the records out of the family's temporary vector, keeping their order within the
      // family.
      all.insert(all.end(), std::make_move_iterator(records.begin()),
                 std::make_move_iterator(records.end()));
    }
    return all;
  }();
  return catalogue;
}

// A linear search in catalogue order: if two families used one name, the earlier family's tool
// would be returned. An unknown name gives null, which callers must check.
const Tool* find(std::string_view name) {
  for (const Tool& t : registry()) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

Json list_json(std::span<const Tool> catalogue, const Capabilities& caps) {
  Json list = Json::array();
  for (const Tool& t : catalogue) {
    if (t.offered(caps)) list.push_back(t.serialize_value());
  }
  return list;
}

// Members are written after "type", so a member with that key would replace it. For example,
// "string" with {"required", true} gives an object holding "type": "string" and "required": true.
Json param_schema(std::string_view type, SchemaMembers members) {
  Json s = Json::object();
  s["type"] = std::string(type);
  for (const auto& [key, value] : members) s[std::string(key)] = value;
  return s;
}

// A name listed twice keeps its last entry.
Json table(std::initializer_list<std::pair<std::string_view, Json>> entries) {
  Json t = Json::object();
  for (const auto& [name, value] : entries) t[std::string(name)] = value;
  return t;
}

// --- Texts -----------------------------------------------------------------------

std::string duration_text(std::uint64_t timeout_ms) {
  // The debug form counts nanoseconds in 64 bits; beyond that (some 292 years)
  // the same form is written from the milliseconds directly.
  constexpr std::uint64_t kNanosFit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 1000000;
  // The limit is 9223372036854 ms; one more would overflow the signed 64-bit nanosecond count.
  if (timeout_ms <= kNanosFit) {
    return debug::duration(std::chrono::milliseconds(static_cast<std::int64_t>(timeout_ms)));
  }
  std::string text = std::to_string(timeout_ms / 1000);
  if (const std::uint64_t frac = timeout_ms % 1000; frac != 0) {
    std::string digits = std::to_string(frac);
    // The remainder needs its leading zeros before the trailing ones are cut: 9223372037050 ms
    // leaves 50, which becomes "050", then "05", and gives "9223372037.05s". The trimming loop
    // stops because the remainder is not zero.
    digits.insert(0, 3 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text + "s";
}

// Returns the first UTF-8 character, its length taken from the lead byte: "é" (C3 A9) gives both
// bytes. Text that is cut short or malformed gives its first byte alone, so a non-empty text
// yields at least one byte and the read stays within the view.
std::string first_char(std::string_view text) {
  if (text.empty()) return {};
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t len = 1;
  if (lead >= 0xF0 && lead < 0xF8) {
    len = 4;
  } else if (lead >= 0xE0) {
    // Lead bytes from 0xF8 up also land here, since the first test excludes them; they start no
    // valid character and count as one byte.
    len = lead < 0xF0 ? 3 : 1;
  } else if (lead >= 0xC0) {
    len = 2;
  }
  if (len > text.size()) return std::string(text.substr(0, 1));
  for (std::size_t i = 1; i < len; ++i) {
    // Continuation bytes have the form 10xxxxxx; any other byte means the sequence is broken.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return std::string(text.substr(0, 1));
  }
  return std::string(text.substr(0, len));
}

Result<std::string> snapshot_letter(std::string_view text, std::string_view what,
                                    std::string_view elsewhere) {
  std::string letter = first_char(text);
  // Equal sizes mean the text is exactly one character: "b" passes, while "ab" fails with 1 byte
  // against 2. Empty text passes too, with an empty letter, so callers that must refuse it check
  // beforehand, as element_ref does.
  if (letter.size() == text.size()) return letter;
  return err(ErrorKind::InvalidArgument,
             std::string(what) + " '" + debug::clipped(text) +
                 "' is not a snapshot letter: it names an element by the one letter (a to z) "
                 "the last snapshot gave it; " +
                 std::string(elsewhere));
}

std::string letter_selector(std::string_view letter) {
  // The letter sits in a double-quoted CSS string: quote and backslash take a
  // backslash, control characters their hexadecimal escape.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string sel = "[data-zq=\"";
  for (char ch : letter) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      sel += '\\';
      sel += ch;
    } else if (c < 0x20 || c == 0x7f) {
      sel += '\\';
      // A high digit of zero is left out: a newline becomes "\a " and 0x1f becomes "\1f ". The
      // space ends the escape; without it a following hexadecimal digit would be read as part of
      // the number.
      if (c >= 0x10) sel += kHex[c >> 4];
      sel += kHex[c & 0xf];
      sel += ' ';
    } else {
      sel += ch;
    }
  }
  sel += "\"]";
  return sel;
}

// The selector is escaped twice, in this order: first for the CSS string, then as a JSON string,
// because the script source is parsed before the selector is. The prelude is joined on outside the
// fill, so placeholders are replaced only in the script itself.
std::string element_script(std::string_view script, std::string_view letter) {
  return std::string(scripts::engines_cdp_find_prelude) +
         scripts::fill(script, {{"LETTER", json::quoted(letter)},
                                {"SELECTOR", json::quoted(letter_selector(letter))}});
}

// Has three outcomes: a value, an empty optional when the script itself failed, and an error for
// the rest. A script that returns null still gives a filled optional that holds JSON null, so
// callers can tell it from a failed script.
Result<std::optional<Json>> read_page(Engine& engine, TabId tab, const std::string& script) {
  Result<Json> value = engine.evaluate(tab, script);
  if (value.ok()) return std::optional<Json>(std::move(value).value());
  // Only the script's own failure is the engine's answer about the page; a
  // time-out, a lost connection or a page that cannot run scripts is not.
  if (value.error().kind != ErrorKind::Evaluate || engine.page_unreadable(tab))
    return std::move(value).error();
  return std::optional<Json>();
}

}  // namespace tools

// --- Tool context ----------------------------------------------------------------

namespace {

// One overload for each type a parameter can have, so that convert can stay a single template. A
// new parameter type needs an overload here and an explicit instantiation below.
Status read_member(json::Reader& r, double& out) { return r.read_f64(out); }
Status read_member(json::Reader& r, bool& out) { return r.read_bool(out); }
Status read_member(json::Reader& r, std::string& out) { return r.read_string(out); }
Status read_member(json::Reader& r, std::uint16_t& out) { return r.read_u16(out); }
Status read_member(json::Reader& r, std::uint32_t& out) { return r.read_u32(out); }
Status read_member(json::Reader& r, std::uint64_t& out) { return r.read_u64(out); }
Status read_member(json::Reader& r, std::int64_t& out) { return r.read_i64(out); }
Status read_member(json::Reader& r, StringList& out) {
  return r.read_list(out, [](json::Reader& rr, std::string& s) { return rr.read_string(s); });
}

// Keeps the reader's message but replaces its kind, so that a badly typed parameter is reported as
// an invalid argument under its own name.
EngineError param_error(std::string_view name, const EngineError& conversion) {
  return err(ErrorKind::InvalidArgument,
             "param '" + std::string(name) + "': " + conversion.message);
}

template <class T>
Result<T> convert(std::string_view name, const Json& value) {
  // The value leaves this function only after a successful read, so a list that fails halfway is
  // not handed out in part.
  T out{};
  json::Reader reader(value);
  Status s = read_member(reader, out);
  if (!s.ok()) return param_error(name, s.error());
  return out;
}

EngineError invalid(std::string msg) { return err(ErrorKind::InvalidArgument, std::move(msg)); }

}  // namespace

ToolCtx::ToolCtx(Json params, KernelServices& kernel)
    : params_(std::move(params)), kernel_(kernel) {}

Engine& ToolCtx::engine() const { return kernel_.engine(); }

// Both names are added together, so entries at the same index belong to each other. The method is
// const because handlers receive their context by const reference.
void ToolCtx::keep_secret(std::string param, std::string result_key) const {
  secret_params_.push_back(std::move(param));
  secret_results_.push_back(std::move(result_key));
}

// Parameters that are not an object count as having no members. The pointer refers into params_
// and must not outlive the context.
const Json* ToolCtx::member(std::string_view name) const {
  if (!params_.is_object()) return nullptr;
  auto it = params_.find(name);
  return it == params_.end() ? nullptr : &*it;
}

template <class T>
Result<T> ToolCtx::param(std::string_view name) const {
  const Json* value = member(name);
  // Only an absent member is missing here. A null is passed on to the conversion, whereas opt
  // takes it as not given.
  if (value == nullptr) return invalid("missing required param '" + std::string(name) + "'");
  return convert<T>(name, *value);
}

template <class T>
Result<std::optional<T>> ToolCtx::opt(std::string_view name) const {
  const Json* value = member(name);
  if (value == nullptr || value->is_null()) return std::optional<T>();
  // Raw JSON is copied as it is; read_member has no overload for Json, so this branch must be
  // chosen at compile time for the template to build.
  if constexpr (std::is_same_v<T, Json>) {
    return std::optional<Json>(*value);
  } else {
    Result<T> converted = convert<T>(name, *value);
    if (!converted.ok()) return std::move(converted).error();
    return std::optional<T>(std::move(converted).value());
  }
}

// The template bodies live in this file, so other files can link only against the types
// instantiated here. Using a further type elsewhere compiles but fails to link until a line is
// added.
template Result<double> ToolCtx::param<double>(std::string_view) const;
template Result<StringList> ToolCtx::param<StringList>(std::string_view) const;
template Result<bool> ToolCtx::param<bool>(std::string_view) const;
template Result<std::uint32_t> ToolCtx::param<std::uint32_t>(std::string_view) const;
template Result<std::string> ToolCtx::param<std::string>(std::string_view) const;

template Result<std::optional<std::int64_t>> ToolCtx::opt<std::int64_t>(std::string_view) const;
template Result<std::optional<double>> ToolCtx::opt<double>(std::string_view) const;
template Result<std::optional<bool>> ToolCtx::opt<bool>(std::string_view) const;
template Result<std::optional<std::string>> ToolCtx::opt<std::string>(std::string_view) const;
template Result<std::optional<std::uint16_t>> ToolCtx::opt<std::uint16_t>(std::string_view) const;
template Result<std::optional<std::uint64_t>> ToolCtx::opt<std::uint64_t>(std::string_view) const;
template Result<std::optional<Json>> ToolCtx::opt<Json>(std::string_view) const;

// Kept apart from opt because size_t and uint64_t can be the same type, and then an overload of
// read_member could not tell them apart.
Result<std::optional<std::size_t>> ToolCtx::opt_usize(std::string_view name) const {
  const Json* value = member(name);
  if (value == nullptr || value->is_null()) return std::optional<std::size_t>();
  std::size_t out = 0;
  json::Reader reader(*value);
  Status s = reader.read_usize(out);
  if (!s.ok()) return param_error(name, s.error());
  return std::optional<std::size_t>(out);
}

// This call instantiates opt for uint32_t within the file, so that type is not among the explicit
// instantiations.
Result<std::optional<TabId>> ToolCtx::opt_tab() const { return opt<std::uint32_t>("tab"); }

Result<TabId> ToolCtx::target_tab() const {
  QUILLET_ASSIGN_OR_RETURN(std::optional<TabId> given, opt_tab());
  // A given id is returned without a check that such a tab exists; a wrong one shows up only when
  // the tab is used.
  if (given) return *given;
  Engine& eng = engine();
  if (std::optional<TabId> active = eng.active_tab()) return *active;
  TabOptions options;
  options.activate = true;
  return eng.new_tab("about:blank", options);
}

// A string "id" takes precedence, and "ref" is then not looked at. An "id" of another type, such
// as a number or null, is ignored and "ref" decides.
Result<ElementRef> ToolCtx::element_ref() const {
  if (const Json* id = member("id"); id != nullptr && id->is_string()) {
    const auto& text = id->get_ref<const std::string&>();
    // Must come before snapshot_letter, which lets empty text through.
    if (text.empty()) return invalid("'id' must be a single letter");
    QUILLET_ASSIGN_OR_RETURN(std::string letter, tools::snapshot_letter(text, "'id'"));
    return ElementRef{ElementRefKind::Snapshot, std::move(letter)};
  }
  const Json* ref = member("ref");
  if (ref == nullptr) return invalid("need either 'id' (snapshot letter) or 'ref' {kind, value}");
  const Json* kind = nullptr;
  const Json* value = nullptr;
  // A "ref" that is no object, for instance a plain string, leaves both pointers null and is
  // reported as a missing kind.
  if (ref->is_object()) {
    if (auto it = ref->find("kind"); it != ref->end()) kind = &*it;
    if (auto it = ref->find("value"); it != ref->end()) value = &*it;
  }
  if (kind == nullptr || !kind->is_string()) return invalid("ref.kind missing");
  if (value == nullptr || !value->is_string()) return invalid("ref.value missing");
  const auto& kind_text = kind->get_ref<const std::string&>();
  const auto& value_text = value->get_ref<const std::string&>();
  // Kinds are compared exactly, so "CSS" is unknown. Values of these four kinds are passed on
  // unchanged, even when empty; only a snapshot letter is checked here.
  if (kind_text == "css") return ElementRef{ElementRefKind::Css, value_text};
  if (kind_text == "xpath") return ElementRef{ElementRefKind::Xpath, value_text};
  if (kind_text == "text") return ElementRef{ElementRefKind::Text, value_text};
  if (kind_text == "role") return ElementRef{ElementRefKind::Role, value_text};
  if (kind_text == "snapshot") {
    if (value_text.empty()) return invalid("snapshot id empty");
    QUILLET_ASSIGN_OR_RETURN(std::string letter, tools::snapshot_letter(value_text, "ref.value"));
    return ElementRef{ElementRefKind::Snapshot, std::move(letter)};
  }
  return invalid("unknown ref.kind '" + debug::clipped(kind_text) +
                 "' (css|xpath|text|role|snapshot)");
}

// Searches an already taken element list and returns a clone of the first match, so the result
// does not depend on the list's lifetime. A miss has kind Dom, which resolve_element relies on to
// tell "not there" from other failures.
Result<SnapshotElement> find_element(const std::vector<SnapshotElement>& elements,
                                     const ElementRef& ref) {
  std::string letter;
  if (ref.kind == ElementRefKind::Snapshot) {
    if (ref.value.empty()) return invalid("bad snapshot id");
    letter = tools::first_char(ref.value);
  }
  for (const SnapshotElement& el : elements) {
    bool match = false;
    switch (ref.kind) {
      case ElementRefKind::Snapshot:
        match = el.id_text() == letter;
        break;
      case ElementRefKind::Role:
        match = el.has_role(ref.value);
        break;
      case ElementRefKind::Css:
      case ElementRefKind::Xpath:
      case ElementRefKind::Text:
        // References are compared as recorded and not evaluated: "#go" does not find an element
        // listed only under "button#go", even if both would select it on the page.
        match = std::any_of(el.refs.begin(), el.refs.end(),
                            [&](const ElementRef& r) { return r == ref; });
        break;
    }
    if (match) return el.clone();
  }
  return err(ErrorKind::Dom, "element " + ref.debug() + " not found");
}

// A letter goes only to locate_element and a role only to the snapshot. CSS, XPath and text
// references try the page first and use the snapshot when the page reports no such element.
Result<SnapshotElement> ToolCtx::resolve_element(TabId tab) const {
  QUILLET_ASSIGN_OR_RETURN(ElementRef ref, element_ref());
  // A letter means what the caller's last snapshot said: a fresh one taken
  // here would letter a changed page anew, and the same letter would then
  // read or act on another element.
  if (ref.kind == ElementRefKind::Snapshot) return engine().locate_element(tab, ref);
  // So does a reference the page is asked about: a snapshot taken to look it
  // up would letter a page that changed since the caller's last one anew, and
  // the caller's next letter would act on another element. An engine that
  // looks only at its snapshot's references finds nothing live.
  const bool live = ref.kind == ElementRefKind::Css || ref.kind == ElementRefKind::Xpath ||
                    ref.kind == ElementRefKind::Text;
  std::optional<Result<SnapshotElement>> looked;
  if (live) {
    looked = engine().locate_element(tab, ref);
    // Only a Dom error leads on to the snapshot; a lost connection, for example, is returned at
    // once.
    if (looked->ok() || looked->error().kind != ErrorKind::Dom) return std::move(*looked);
  }
  QUILLET_ASSIGN_OR_RETURN(Snapshot snap, engine().snapshot(tab));
  Result<SnapshotElement> listed = find_element(snap.interactive, ref);
  // When both lookups miss, the error of the first one is returned below. A role had no first
  // lookup, so its snapshot result stands either way.
  if (listed.ok() || listed.error().kind != ErrorKind::Dom || !looked) return listed;
  return std::move(*looked);
}

}  // namespace quillet
