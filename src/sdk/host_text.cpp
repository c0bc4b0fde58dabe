#include "sdk/host_text.h"

#include "json/base64.h"
#include "json/json.h"
#include "json/utf8.h"

namespace quillet::host {

bool is_utf8(std::string_view bytes) { return is_valid_utf8(bytes); }

std::string frame_text(const ViewFrame& frame) {
  std::string out;
  out.reserve((frame.rgba.size() + 2) / 3 * 4 + 80);
  out += "{\"base64\":\"";
  // Encoded in place: a frame is megabytes. The alphabet needs no JSON escapes.
  base64::encode_append(out, frame.rgba.data(), frame.rgba.size());
  out += "\",\"height\":";
  out += std::to_string(frame.height);
  out += ",\"seq\":";
  out += std::to_string(frame.seq);
  out += ",\"width\":";
  out += std::to_string(frame.width);
  out += '}';
  return out;
}

std::string event_text(const PageEvent& event) { return json::write(event.serialize_value()); }

}  // namespace quillet::host
