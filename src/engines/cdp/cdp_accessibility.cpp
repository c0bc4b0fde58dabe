// The accessibility tree of the DevTools engine.
#include "engines/cdp/cdp_accessibility.h"

#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engines/cdp/cdp_engine.h"

namespace quillet {

namespace accessibility {
namespace {

constexpr std::array<const char*, 6> kStates = {"checked",  "disabled", "selected",
                                                "expanded", "level",    "pressed"};

// The text under "value" of the node's member `key` ({"type", "value"}), or
// the empty text.
std::string value_text(const Json& node, const char* key) {
  auto member = node.find(key);
  if (member == node.end() || !member->is_object()) return {};
  return event::text_member(*member, "value");
}

// The "value" member of `holder` when it is an object that has one.
const Json* value_of(const Json& holder) {
  if (!holder.is_object()) return nullptr;
  auto it = holder.find("value");
  return it == holder.end() ? nullptr : &*it;
}

// The state `name` as the node reports it: its own member of that name, else
// the entry of that name in its "properties" list.
const Json* state_of(const Json& node, std::string_view name) {
  if (auto member = node.find(std::string(name)); member != node.end()) {
    if (const Json* value = value_of(*member)) return value;
  }
  auto properties = node.find("properties");
  if (properties == node.end() || !properties->is_array()) return nullptr;
  for (const Json& property : *properties) {
    if (event::text_member(property, "name") != name) continue;
    auto value = property.find("value");
    if (value != property.end()) {
      if (const Json* inner = value_of(*value)) return inner;
    }
  }
  return nullptr;
}

// The node's value as text: the browser reports a range widget's value
// (slider, spinbutton, progress bar, a range or number input) as a number,
// written here as numbers are written everywhere else; a text the browser
// gives for that number ("valuetext": "3 stars") comes first.
std::string node_value(const Json& node) {
  if (const Json* text = state_of(node, "valuetext");
      text != nullptr && text->is_string() && !text->get_ref<const std::string&>().empty()) {
    return text->get<std::string>();
  }
  auto member = node.find("value");
  if (member == node.end()) return {};
  const Json* value = value_of(*member);
  if (value == nullptr) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number()) return json::write(*value);
  return {};
}

// An InlineTextBox is a piece of the layout of the text node before it (a
// line of it), named with the same text: listed, it doubles every text.
bool meaningless(const std::string& role) {
  return role == "none" || role == "presentation" || role == "generic" || role == "InlineTextBox";
}

// The nodes in the order a reader meets them: each after its parent and
// before its parent's next child. The browser lists a level of the tree
// before the next, which puts a page's footer before the links of the list
// above it. Nodes the links do not reach (or that a malformed reply links
// in a loop) follow in the browser's order.
std::vector<const Json*> reading_order(const Json& nodes) {
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string id = event::text_member(nodes[i], "nodeId");
    if (!id.empty()) index.emplace(id, i);
  }
  std::vector<bool> placed(nodes.size(), false);
  std::vector<const Json*> order;
  order.reserve(nodes.size());
  std::vector<std::size_t> stack;
  const auto walk_from = [&](std::size_t root) {
    stack.push_back(root);
    while (!stack.empty()) {
      const std::size_t at = stack.back();
      stack.pop_back();
      if (placed[at]) continue;
      placed[at] = true;
      order.push_back(&nodes[at]);
      auto children = nodes[at].find("childIds");
      if (children == nodes[at].end() || !children->is_array()) continue;
      for (auto child = children->rbegin(); child != children->rend(); ++child) {
        if (!child->is_string()) continue;
        auto found = index.find(child->get<std::string>());
        if (found != index.end() && !placed[found->second]) stack.push_back(found->second);
      }
    }
  };
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string parent = event::text_member(nodes[i], "parentId");
    if (parent.empty() || index.find(parent) == index.end()) walk_from(i);
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!placed[i]) walk_from(i);
  }
  return order;
}

}  // namespace

Json tree_from_reply(const Json& reply) {
  Json records = Json::array();
  const Json* result = event::result_of(reply);
  const Json* nodes = nullptr;
  if (result != nullptr) {
    auto it = result->find("nodes");
    if (it != result->end() && it->is_array()) nodes = &*it;
  }
  if (nodes != nullptr) {
    for (const Json* listed : reading_order(*nodes)) {
      const Json& node = *listed;
      if (auto ignored = node.find("ignored");
          ignored != node.end() && ignored->is_boolean() && ignored->get<bool>()) {
        continue;
      }
      std::string role = value_text(node, "role");
      if (meaningless(role)) continue;
      Json props = Json::object();
      for (const char* state : kStates) {
        if (const Json* value = state_of(node, state)) props[state] = *value;
      }
      Json record = Json::object();
      record["role"] = std::move(role);
      record["name"] = value_text(node, "name");
      record["value"] = node_value(node);
      record["description"] = value_text(node, "description");
      record["props"] = std::move(props);
      records.push_back(std::move(record));
    }
  }
  Json out = Json::object();
  out["count"] = static_cast<std::uint64_t>(records.size());
  out["tree"] = std::move(records);
  return out;
}

}  // namespace accessibility

Result<Json> CdpEngine::accessibility_tree(TabId tab) {
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  // The page answers no command under a dialog, nor once its renderer ended:
  // the tree's two commands would each wait out the whole time-out.
  QUILLET_TRY(refuse_unavailable_page(*session));
  (void)tab_call(*session, "Accessibility.enable", Json::object());
  QUILLET_ASSIGN_OR_RETURN(Json reply,
                           tab_call(*session, "Accessibility.getFullAXTree", Json::object()));
  return accessibility::tree_from_reply(reply);
}

}  // namespace quillet
