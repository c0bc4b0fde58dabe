/*
 * Turns tool calls into engine calls on form controls and answers each with a small JSON object.
 * The single-element handlers read the tab, then their own parameter if they have one, then the
 * element reference, and touch the page only after that, so an argument that cannot be read
 * changes nothing. fill_form works on a whole map instead and goes over it twice, first for the
 * keys, then to fill. Handlers that change the page answer through done, while extract_forms only
 * reads, and leaves to control_json which snapshot elements count as controls.
 */
#include "tools/form.h"

#include <cstdint>
#include <string>
#include <utility>

#include "json/debug.h"

namespace quillet::form {
namespace {

using tools::param_schema;
using tools::table;

// The texts typed into a form (passwords among them), whatever the field.
constexpr std::string_view kSecretValues[] = {"values"};

// Called only once the engine has succeeded, so "ok" needs no test: done("checked", false) gives
// {"checked": false, "ok": true}. The key must not itself be "ok", or the value would be
// overwritten.
Json done(std::string_view key, Json value) {
  Json out = Json::object();
  out[std::string(key)] = std::move(value);
  out["ok"] = true;
  return out;
}

template <class T>
Json or_null(const std::optional<T>& value) {
  // The test asks whether the optional holds something, not what it holds: an unchecked box,
  // holding false, gives false and not null.
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// The tables describe the parameters, but the handlers look them up by name themselves, so a name
// or default changed here must change there too. 'id' is marked optional because the caller may
// give 'ref' instead.
std::vector<Tool> tools() {
  const Json optional_id = param_schema("string", {{"required", false}});
  return {
      Tool{
          .params = table({{"values", param_schema("object", {{"required", true}})}}),
          .name = "fill_form",
          .description =
              R"(Fill multiple fields at once. 'values' maps snapshot ids to text, e.g. {"a":"alice","b":"fq"}.)",
          .example = R"({"values": {"a": "alice", "b": "plover"}})",
          .handler = fill_form,
          .requirements = {},
          .secret_maps = kSecretValues},
      Tool{.params = table(
               {{"id", optional_id}, {"value", param_schema("string", {{"required", true}})}}),
           .name = "select_option",
           .description = "Select an <option> value from a <select> element (by 'id' or 'ref').",
           .example = R"({"id": "e", "value": "pro"})",
           .handler = select_option,
           .requirements = {}},
      Tool{.params = table({{"id", optional_id},
                            {"paths", param_schema("array", {{"items", param_schema("string")},
                                                             {"required", true}})}}),
           .name = "upload_file",
           .description = "Set file(s) on an <input type=file> element (by 'id' or 'ref').",
           .example = R"({"id": "f", "paths": ["/tmp/a.pdf"]})",
           .handler = upload_file,
           .requirements = {}},
      Tool{.params = table(
               {{"checked", param_schema("boolean", {{"default", true}})}, {"id", optional_id}}),
           .name = "checkbox",
           .description = "Set a checkbox's checked state (by 'id' or 'ref').",
           .example = R"({"id": "d", "checked": true})",
           .handler = checkbox,
           .requirements = {}},
      Tool{.params = table({{"id", optional_id}}),
           .name = "radio",
           .description = "Select a radio button (by 'id' or 'ref').",
           .example = R"({"id": "d"})",
           .handler = radio,
           .requirements = {}},
      Tool{
          .params = Json::object(),
          .name = "extract_forms",
          .description =
              "List all form controls (inputs/selects/textareas) with name, type, value and state.",
          .example = "{}",
          .handler = extract_forms,
          .requirements = {}},
  };
}

Result<Json> fill_form(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  // "values" is a map, which no typed getter reads: looked up here with the
  // getters' messages.
  const Json& params = ctx.params();
  // Null stands both for an absent key and for parameters that are not an object, and both get the
  // "missing" message. An explicit null in "values" is found, so it is refused as an invalid type
  // instead.
  const Json* values = nullptr;
  if (params.is_object()) {
    if (auto it = params.find("values"); it != params.end()) values = &*it;
  }
  if (values == nullptr) return err(ErrorKind::InvalidArgument, "missing required param 'values'");
  if (!values->is_object()) {
    return err(ErrorKind::InvalidArgument, "param 'values': invalid type: " +
                                               json::describe_value(*values) + ", expected a map");
  }
  // Every key is a letter before any field is filled: one named "email"
  // refused half-way would leave the fields before it filled.
  for (const auto& [key, value] : values->items()) {
    // An empty key skips the letter check and is dealt with in the filling loop.
    if (key.empty()) continue;
    QUILLET_TRY(tools::snapshot_letter(
        key, "fill_form key",
        "fill and type reach other elements with 'ref' {kind: css|xpath|text|role, value}"));
  }
  Engine& engine = ctx.engine();
  Json filled = Json::array();
  // Members come in ascending byte order of their keys, the order the value keeps.
  for (const auto& [key, value] : values->items()) {
    // Value types are tested while filling, unlike the keys: {"a": "x", "b": 5} fills a, then
    // stops at b. The test also has to precede get_ref, which needs a string.
    if (!value.is_string()) {
      return err(ErrorKind::InvalidArgument, "fill_form value for '" + debug::clipped(key) +
                                                 "' must be a string, got " + debug::value(value));
    }
    // The engine gets "?" for an empty key and decides the outcome; on success the answer still
    // lists the key as given.
    const std::string letter = key.empty() ? std::string("?") : key;
    QUILLET_TRY(engine.fill(tab, ElementRef{ElementRefKind::Snapshot, letter},
                            value.get_ref<const std::string&>()));
    // Only keys whose fill succeeded are listed, and never the texts, since those may be
    // passwords.
    filled.push_back(key);
  }
  // {"values": {"b": "x", "a": "y"}} answers {"filled": ["a", "b"], "ok": true}; an empty map
  // fills nothing and answers with an empty list.
  return done("filled", std::move(filled));
}

Result<Json> select_option(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string value, ctx.param<std::string>("value"));
  QUILLET_ASSIGN_OR_RETURN(ElementRef ref, ctx.element_ref());
  QUILLET_TRY(ctx.engine().select_option(tab, ref, value));
  // The answer echoes the requested value and is not read back from the page. The move has to come
  // after the engine call, which still needs the text.
  return done("selected", std::move(value));
}

Result<Json> upload_file(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(StringList paths, ctx.param<StringList>("paths"));
  QUILLET_ASSIGN_OR_RETURN(ElementRef ref, ctx.element_ref());
  // The whole list goes to the engine in one call, so the answer names either all the paths or
  // none.
  QUILLET_TRY(ctx.engine().upload_files(tab, ref, paths));
  return done("files", Json(std::move(paths)));
}

Result<Json> checkbox(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::optional<bool> given, ctx.opt<bool>("checked"));
  // Absent reads as true, so {"id": "d"} alone checks the box; an explicit false is kept and
  // unchecks it.
  const bool state = given.value_or(true);
  QUILLET_ASSIGN_OR_RETURN(ElementRef ref, ctx.element_ref());
  QUILLET_TRY(ctx.engine().set_checked(tab, ref, state));
  return done("checked", state);
}

Result<Json> radio(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(ElementRef ref, ctx.element_ref());
  // Shares set_checked with checkbox but has no state parameter: a radio button is normally
  // cleared by choosing another of its group.
  QUILLET_TRY(ctx.engine().set_checked(tab, ref, true));
  return done("checked", true);
}

std::optional<Json> control_json(const SnapshotElement& element) {
  const std::string& tag = element.tag;
  if (tag != "input" && tag != "select" && tag != "textarea" && tag != "button")
    return std::nullopt;
  const auto name = element.attrs.find("name");
  const auto placeholder = element.attrs.find("placeholder");
  Json record = Json::object();
  record["checked"] = or_null(element.checked);
  // The snapshot letter, which fill_form takes as a key and the other form tools as 'id'.
  record["id"] = element.id_text();
  record["input_type"] = or_null(element.input_type);
  record["name"] = name != element.attrs.end() ? name->second : std::string();
  record["options"] = or_null(element.selectable_options);
  // Both arms are Json so that null and text can share one expression; an attribute that is
  // present but empty stays "".
  record["placeholder"] =
      placeholder != element.attrs.end() ? Json(placeholder->second) : Json(nullptr);
  record["selected"] = or_null(element.selected_option);
  record["tag"] = tag;
  record["value"] = or_null(element.value);
  return record;
}

Result<Json> extract_forms(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  // Document and frame controls come from this one snapshot, so their ids belong to the same
  // lettering.
  QUILLET_ASSIGN_OR_RETURN(Snapshot snap, ctx.engine().snapshot(tab));
  Json forms = Json::array();
  auto add_controls = [&forms](const std::vector<SnapshotElement>& elements) {
    for (const SnapshotElement& element : elements) {
      if (std::optional<Json> record = control_json(element)) forms.push_back(std::move(*record));
    }
  };
  add_controls(snap.interactive);
  // A sign-up or card form often lives in a frame of the page's own site;
  // the snapshot letters its fields and fill_form fills them, so they are
  // listed too, after the document's own. A frame of another origin has none.
  for (const SnapshotFrame& frame : snap.frames) add_controls(frame.interactive);
  Json out = Json::object();
  // Counted before the next statement moves the array away.
  out["count"] = static_cast<std::uint64_t>(forms.size());
  out["forms"] = std::move(forms);
  return out;
}

}  // namespace quillet::form
