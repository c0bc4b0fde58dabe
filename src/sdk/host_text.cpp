#include "sdk/host_text.h"

#include "json/base64.h"
#include "json/json.h"

namespace quillet::host {

bool is_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;  // overlong
      if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;  // overlong
      if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    if (n - i < len) return false;
    if (s[i + 1] < lo || s[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

std::string frame_text(const ViewFrame& frame) {
  const std::string encoded = base64::encode(frame.rgba.data(), frame.rgba.size());
  std::string out;
  out.reserve(encoded.size() + 80);
  out += "{\"base64\":\"";
  out += encoded;  // the base64 alphabet needs no JSON escapes
  out += "\",\"height\":";
  out += std::to_string(frame.height);
  out += ",\"seq\":";
  out += std::to_string(frame.seq);
  out += ",\"width\":";
  out += std::to_string(frame.width);
  out += '}';
  return out;
}

std::string event_text(const PageEvent& event) { return json::write(event.to_json()); }

}  // namespace quillet::host
