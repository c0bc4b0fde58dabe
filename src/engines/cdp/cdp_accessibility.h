// The DevTools engine's reading of the browser's accessibility tree: the nodes
// of an Accessibility.getFullAXTree reply become a flat list of compact
// records {role, name, value, description, props} for an agent, without the
// ignored nodes and those whose role carries no meaning ("none",
// "presentation", "generic").
//
// The engine operation built on it, accessibility_tree, lives in
// cdp_accessibility.cpp beside it. Pure; safe on any thread.
#pragma once

#include "json/json.h"

namespace quillet::accessibility {

// {"count": n, "tree": [records]} from the whole reply object; a reply without
// a "result"."nodes" array gives {"count": 0, "tree": []}. A record's "props"
// holds the states "checked", "disabled", "selected", "expanded", "level" and
// "pressed" that the node reports, each with the state's "value" copied
// unchanged. The browser reports them in the node's "properties" list
// ({"name", "value": {"type", "value"}}); a member of the node named like the
// state is read as well, and wins. A record's "value" is text: the node's
// "valuetext" when the browser gives a non-empty one, else its value, a number
// written in the JSON writer's form ("51", "0.25").
Json tree_from_reply(const Json& reply);

}  // namespace quillet::accessibility
