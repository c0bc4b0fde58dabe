// The viewport record: the layout size of a tab in CSS pixels and the ratio of
// device pixels to CSS pixels.
//
// Written in two JSON forms (text, fields in declaration order; value, keys in
// ascending order) that cannot fail, and read from JSON by the record reader:
// an object (members in any order, other members skipped) or an array of the
// three values in order; all three fields are required ("struct Viewport").
// `width` and `height` are unsigned 32-bit integers, `device_scale_factor` any
// JSON number. Where a viewport is optional, null reads as absent.
// A plain value; all functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/error.h"
#include "json/json.h"
#include "json/reader.h"

namespace quillet {

struct Viewport {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double device_scale_factor = 0;

  // Appends {"width":..,"height":..,"device_scale_factor":..} to `out`.
  void serialize(std::string& out) const;
  // {"device_scale_factor", "height", "width"} as a Json value.
  Json serialize_value() const;

  // Reads one whole JSON text holding a viewport. The error (kind
  // invalid_argument) carries the reader's message with its position.
  static Result<Viewport> deserialize(std::string_view text);
  // The same where the viewport may be absent: null reads as none.
  static Result<std::optional<Viewport>> deserialize_optional(std::string_view text);

  bool operator==(const Viewport&) const = default;
};

// The record reader's entry for a Viewport, so that records can hold one.
Status read_value(json::Reader& r, Viewport& out);

}  // namespace quillet
