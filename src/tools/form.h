// Form tools: fill_form, select_option, upload_file, checkbox, radio and
// extract_forms.
//
// The first five hand element references to the engine's element operations
// (fill, select_option, set_checked, upload_files), which find the element and
// change it; extract_forms lists the form controls of one fresh snapshot: the
// document's (open shadow roots included), then those of each same-origin
// frame in the snapshot's frame order. Every handler picks its tab first,
// stops at its first failing step and returns that error unchanged: fill_form
// is not atomic, the members filled before a failure stay filled. Handlers
// keep no state and may run on several threads at once.
#pragma once

#include <optional>
#include <vector>

#include "engine/error.h"
#include "engine/snapshot.h"
#include "json/json.h"
#include "tools/tool.h"

namespace quillet::form {

// The form family, in catalogue order.
std::vector<Tool> tools();

Result<Json> fill_form(const ToolCtx& ctx);
Result<Json> select_option(const ToolCtx& ctx);
Result<Json> upload_file(const ToolCtx& ctx);
Result<Json> checkbox(const ToolCtx& ctx);
Result<Json> radio(const ToolCtx& ctx);
Result<Json> extract_forms(const ToolCtx& ctx);

// The control record {"checked", "id", "input_type", "name", "options",
// "placeholder", "selected", "tag", "value"} of an element whose tag is exactly
// input, select, textarea or button; none for any other element. A missing
// "name" attribute reads as "", a missing "placeholder" as null.
std::optional<Json> control_json(const SnapshotElement& element);

}  // namespace quillet::form
