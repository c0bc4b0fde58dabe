/*
 * Writes a viewport as JSON text or as a Json value, and reads it back through one field table
 * that the plain and the optional reader depend on.
 */
#include "engine/viewport.h"

namespace quillet {

void Viewport::serialize(std::string& out) const {
  out += "{\"width\":";
  out += std::to_string(width);
  out += ",\"height\":";
  out += std::to_string(height);
  out += ",\"device_scale_factor\":";
  json::append_number(out, device_scale_factor);
  out += '}';
}

Json Viewport::serialize_value() const {
  Json v = Json::object();
  v["width"] = width;
  v["height"] = height;
  v["device_scale_factor"] = device_scale_factor;
  return v;
}

Status read_value(json::Reader& r, Viewport& out) {
  // Built once, on the first call, and shared by later reads. The order of the fields matters: the
  // array form is matched by position, so [800, 600, 2] is width, height, scale.
  static const json::Record<Viewport> kRecord{
      "Viewport",
      {
          json::field("width", &Viewport::width),
          json::field("height", &Viewport::height),
          json::field("device_scale_factor", &Viewport::device_scale_factor),
      }};
  return r.read_record(kRecord, out);
}

Result<Viewport> Viewport::deserialize(std::string_view text) {
  json::Reader r(text);
  Viewport v;
  QUILLET_TRY(r.read_whole(v));
  return v;
}

Result<std::optional<Viewport>> Viewport::deserialize_optional(std::string_view text) {
  json::Reader r(text);
  std::optional<Viewport> v;
  QUILLET_TRY(r.read_whole(v));
  return v;
}

}  // namespace quillet
