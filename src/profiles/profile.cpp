/*
 * Turns profiles into JSON and back, and keeps the registry that numbers them. A profile enters
 * through `create`, which stores it in a map under its number; later calls look it up by that
 * number, and `active` goes through `find` as well. The two writers emit the same eight keys and
 * differ in key order.
 */
#include "profiles/profile.h"

#include <utility>

namespace quillet {

Json Profile::serialize_value() const {
  Json out = Json::object();
  out["context"] = context ? Json(*context) : Json(nullptr);
  out["created_ms"] = created_ms;
  out["engine"] = engine;
  out["id"] = id;
  out["incognito"] = incognito;
  out["name"] = name;
  out["storage_path"] = storage_path ? Json(*storage_path) : Json(nullptr);
  out["user_agent"] = user_agent ? Json(*user_agent) : Json(nullptr);
  return out;
}

// The order of these assignments is the order of the output, and it matches the field list in
// `read_value`. Empty optionals are written as null, so no key is left out.
OrderedJson Profile::serialize() const {
  OrderedJson out = OrderedJson::object();
  out["id"] = id;
  out["name"] = name;
  out["engine"] = engine;
  out["incognito"] = incognito;
  out["storage_path"] = storage_path ? OrderedJson(*storage_path) : OrderedJson(nullptr);
  out["user_agent"] = user_agent ? OrderedJson(*user_agent) : OrderedJson(nullptr);
  out["created_ms"] = created_ms;
  out["context"] = context ? OrderedJson(*context) : OrderedJson(nullptr);
  return out;
}

Status read_value(json::Reader& r, Profile& out) {
  // Built once, on the first call, then shared by later ones. The order here also fixes which
  // array position fills which field.
  static const json::Record<Profile> kRecord{
      "Profile",
      {
          json::field("id", &Profile::id),
          json::field("name", &Profile::name),
          json::field("engine", &Profile::engine),
          json::field("incognito", &Profile::incognito),
          json::field("storage_path", &Profile::storage_path),
          json::field("user_agent", &Profile::user_agent),
          json::field("created_ms", &Profile::created_ms),
          json::field("context", &Profile::context),
      }};
  return r.read_record(kRecord, out);
}

std::string profile_id_debug(ProfileId id) { return "ProfileId(" + std::to_string(id) + ")"; }

ProfileId ProfileRegistry::create(std::string name, std::string engine, bool incognito,
                                  std::optional<std::string> storage_path,
                                  std::optional<std::string> user_agent,
                                  std::optional<ContextId> context) {
  // The first call returns 1 and leaves 2 for the next.
  const ProfileId id = next_id_++;
  Profile profile;
  profile.id = id;
  profile.name = std::move(name);
  profile.engine = std::move(engine);
  profile.incognito = incognito;
  profile.storage_path = std::move(storage_path);
  profile.user_agent = std::move(user_agent);
  profile.created_ms = 0;
  profile.context = context;
  profiles_.insert_or_assign(id, std::move(profile));
  return id;
}

// Passing no context clears the stored one. An unknown number changes nothing.
Status ProfileRegistry::set_context(ProfileId id, std::optional<ContextId> context) {
  auto it = profiles_.find(id);
  if (it == profiles_.end()) {
    return err(ErrorKind::InvalidArgument, "profile " + profile_id_debug(id) + " not found");
  }
  it->second.context = context;
  return ok_status();
}

// The pointer refers to the map's own entry, which later insertions do not move.
const Profile* ProfileRegistry::find(ProfileId id) const {
  auto it = profiles_.find(id);
  return it == profiles_.end() ? nullptr : &it->second;
}

// Also null when the active number has no entry, since `set_active_profile` does not check it.
const Profile* ProfileRegistry::active() const {
  return active_profile_ ? find(*active_profile_) : nullptr;
}

}  // namespace quillet
