// Dialog tools: pending_dialog, dialog_accept, dialog_dismiss.
//
// An engine may learn of a page's alert, confirm or prompt only while it takes
// the tab's page events, so every tool here also takes (and discards) the tab's
// queued events: pending_dialog before it reads the dialog, accept and dismiss
// after a successful answer. Discarded events reach no later taker (callbacks
// saw them when they were queued). A failed accept or dismiss leaves the queue
// untouched. The handlers keep no state and take no lock.
#pragma once

#include <vector>

#include "engine/error.h"
#include "json/json.h"
#include "tools/tool.h"

namespace quillet::dialog {

// The dialog family, in catalogue order.
std::vector<Tool> tools();

Result<Json> pending_dialog(const ToolCtx& ctx);
Result<Json> dialog_accept(const ToolCtx& ctx);
Result<Json> dialog_dismiss(const ToolCtx& ctx);

}  // namespace quillet::dialog
