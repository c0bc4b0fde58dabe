// Profiles: named records for which the kernel opens tabs, each of which may
// own one browser context of the engine.
//
// A ProfileRegistry is a plain value, not synchronised itself: the kernel keeps
// it behind its registry mutex. Numbers are handed out from 1 and never reused.
// Reading a profile from JSON follows the record reader's rules and is pure.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/error.h"
#include "json/json.h"
#include "json/reader.h"

namespace quillet {

using ProfileId = std::uint32_t;
using ContextId = std::uint32_t;

struct Profile {
  ProfileId id = 0;
  std::string name;
  std::string engine;
  bool incognito = false;
  std::optional<std::string> storage_path;
  std::optional<std::string> user_agent;
  std::uint64_t created_ms = 0;
  std::optional<ContextId> context;

  // As a JSON value (keys ascending), the form of the status report.
  Json serialize_value() const;
  // In field order, the form of a session file.
  OrderedJson serialize() const;

  bool operator==(const Profile&) const = default;
};

// Reads a profile object, or the array of its eight values in field order
// ("struct Profile with 8 elements"), by the record reader's rules.
Status read_value(json::Reader& r, Profile& out);

// "ProfileId(3)", the form used in messages.
std::string profile_id_debug(ProfileId id);

class ProfileRegistry {
 public:
  ProfileId create(std::string name, std::string engine, bool incognito,
                   std::optional<std::string> storage_path, std::optional<std::string> user_agent,
                   std::optional<ContextId> context);
  // invalid_argument "profile ProfileId(n) not found" for a number not held.
  Status set_context(ProfileId id, std::optional<ContextId> context);

  std::optional<ProfileId> active_profile() const { return active_profile_; }
  void set_active_profile(ProfileId id) { active_profile_ = id; }
  // The active profile, or null when none is set.
  const Profile* active() const;
  const Profile* find(ProfileId id) const;
  const std::map<ProfileId, Profile>& iter_profiles() const { return profiles_; }

 private:
  std::optional<ProfileId> active_profile_;
  std::map<ProfileId, Profile> profiles_;
  ProfileId next_id_ = 1;
};

}  // namespace quillet
