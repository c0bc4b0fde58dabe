/*
 * Reports, accepts or dismisses the JavaScript dialog a tab is showing. Taking the tab's events is
 * part of each handler, and its place matters: before the look-up in pending_dialog, but after the
 * answer in the other two, where a failed answer returns before the take is reached.
 */
#include "tools/dialog.h"

#include <optional>
#include <string>
#include <utility>

namespace quillet::dialog {

std::vector<Tool> tools() {
  return {
      Tool{.params = Json::object(),
           .name = "pending_dialog",
           .description =
               "Return the currently pending JS dialog (alert/confirm/prompt), or null if none.",
           .example = "{}",
           .handler = pending_dialog,
           .requirements = {}},
      Tool{.params = tools::table(
               {{"prompt_text",
                 tools::param_schema("string", {{"description", "Input for prompt dialogs"},
                                                {"required", false}})}}),
           .name = "dialog_accept",
           .description =
               "Accept the pending JS dialog. For prompt dialogs, optionally pass 'prompt_text'.",
           .example = R"({"prompt_text": "yes"})",
           .handler = dialog_accept,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "dialog_dismiss",
           .description = "Dismiss / cancel the pending JS dialog.",
           .example = "{}",
           .handler = dialog_dismiss,
           .requirements = {}},
  };
}

// Having no dialog is a normal outcome, answered as {"dialog": null}; an error comes from choosing
// the tab.
Result<Json> pending_dialog(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  Engine& engine = ctx.engine();
  // Taking the events lets the engine record a dialog opened since the last take.
  (void)engine.take_events(tab);
  std::optional<PendingDialog> dialog = engine.pending_dialog(tab);
  Json out = Json::object();
  out["dialog"] = dialog ? dialog->serialize_value() : Json(nullptr);
  return out;
}

// A missing prompt_text reaches the engine as an empty optional, which stays distinct from an
// empty text the caller typed on purpose.
Result<Json> dialog_accept(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::string> prompt_text,
                           ctx.opt<std::string>("prompt_text"));
  Engine& engine = ctx.engine();
  // Returns here on failure, so the take below runs just for an accepted dialog.
  QUILLET_TRY(engine.accept_dialog(tab, prompt_text));
  (void)engine.take_events(tab);
  Json out = Json::object();
  out["accepted"] = true;
  out["ok"] = true;
  return out;
}

// Mirrors dialog_accept without a text parameter; the answer key is "dismissed" instead of
// "accepted".
Result<Json> dialog_dismiss(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  Engine& engine = ctx.engine();
  QUILLET_TRY(engine.dismiss_dialog(tab));
  (void)engine.take_events(tab);
  Json out = Json::object();
  out["dismissed"] = true;
  out["ok"] = true;
  return out;
}

}  // namespace quillet::dialog
