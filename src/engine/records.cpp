/*
 * Converts browser records to JSON values, and reads cookies and frame stream options back from
 * JSON text. Each writer fills an object field by field, with opt_value or opt_ordered turning an
 * absent optional into null. For reading, deserialize runs a json::Reader over the text, and
 * read_value gives the reader a table that ties JSON names to struct members.
 */
#include "engine/records.h"

#include <utility>

namespace quillet {

namespace {

template <class T>
Json opt_value(const std::optional<T>& v) {
  // Both branches name Json because a plain value and nullptr would have no common type. The test
  // is for presence, not truth, so an optional holding 0 or false is written as that value.
  return v ? Json(*v) : Json(nullptr);
}

template <class T>
OrderedJson opt_ordered(const std::optional<T>& v) {
  return v ? OrderedJson(*v) : OrderedJson(nullptr);
}

}  // namespace

// ---- Cookie -------------------------------------------------------------------

Json Cookie::serialize_value() const {
  // The keys here, in serialize and in the read_value table are the same eight; a field added to
  // one needs adding to the others, or a cookie will not survive being written and read back.
  Json v = Json::object();
  v["name"] = name;
  v["value"] = value;
  v["domain"] = domain;
  v["path"] = path;
  // An absent expiry still leaves its key in the object, with null as the value.
  v["expires"] = opt_value(expires);
  v["secure"] = secure;
  v["http_only"] = http_only;
  v["same_site"] = opt_value(same_site);
  return v;
}

OrderedJson Cookie::serialize() const {
  OrderedJson v = OrderedJson::object();
  v["name"] = name;
  v["value"] = value;
  v["domain"] = domain;
  v["path"] = path;
  v["expires"] = opt_ordered(expires);
  v["secure"] = secure;
  v["http_only"] = http_only;
  v["same_site"] = opt_ordered(same_site);
  return v;
}

// Builds an array value and stores it under `key`, replacing what the object held there; no text
// is produced at this point. An empty list still stores an empty array.
void Cookie::serialize_list_pretty(std::string_view key, const std::vector<Cookie>& cookies,
                                   OrderedJson& object) {
  OrderedJson list = OrderedJson::array();
  for (const auto& c : cookies) list.push_back(c.serialize());
  object[std::string(key)] = std::move(list);
}

Status read_value(json::Reader& r, Cookie& out) {
  // Built on the first call and shared by later ones; C++ makes this initialisation safe when
  // several threads arrive together.
  static const json::Record<Cookie> kRecord{"Cookie",
                                            {
                                                json::field("name", &Cookie::name),
                                                json::field("value", &Cookie::value),
                                                json::field("domain", &Cookie::domain),
                                                json::field("path", &Cookie::path),
                                                json::field("expires", &Cookie::expires),
                                                json::field("secure", &Cookie::secure),
                                                json::field("http_only", &Cookie::http_only),
                                                json::field("same_site", &Cookie::same_site),
                                            }};
  return r.read_record(kRecord, out);
}

Result<Cookie> Cookie::deserialize(std::string_view text) {
  json::Reader r(text);
  Cookie c;
  QUILLET_TRY(r.read_whole(c));
  return c;
}

// ---- Small records --------------------------------------------------------------

Json TabInfo::serialize_value() const {
  Json v = Json::object();
  v["id"] = id;
  v["url"] = url;
  v["title"] = title;
  v["loading"] = loading;
  v["pinned"] = pinned;
  v["created_ms"] = created_ms;
  // Unlike the optionals written as null elsewhere, an absent target_id leaves its key out
  // altogether.
  if (target_id) v["target_id"] = *target_id;
  return v;
}

Json HistoryEntry::serialize_value() const {
  Json v = Json::object();
  v["url"] = url;
  v["title"] = title;
  v["transition"] = transition;
  return v;
}

Json PendingDialog::serialize_value() const {
  Json v = Json::object();
  v["message"] = message;
  v["kind"] = kind;
  // Null keeps a dialog with no default prompt distinct from one whose default is an empty string.
  v["default_prompt"] = opt_value(default_prompt);
  return v;
}

Json Link::serialize_value() const {
  Json v = Json::object();
  v["url"] = url;
  v["text"] = text;
  return v;
}

Json Image::serialize_value() const {
  Json v = Json::object();
  v["src"] = src;
  v["alt"] = alt;
  // Width and height are independent: an image may have one as a number and the other as null.
  v["width"] = opt_value(width);
  v["height"] = opt_value(height);
  return v;
}

Status read_value(json::Reader& r, FrameStreamOptions& out) {
  // Built once, like the cookie table; the member pointers decide where each value is stored, so a
  // name paired with the wrong member of the same type would still compile.
  static const json::Record<FrameStreamOptions> kRecord{
      "FrameStreamOptions",
      {
          json::field("fps", &FrameStreamOptions::fps),
          json::field("max_width", &FrameStreamOptions::max_width),
          json::field("max_height", &FrameStreamOptions::max_height),
          json::field("format", &FrameStreamOptions::format),
      }};
  return r.read_record(kRecord, out);
}

Result<FrameStreamOptions> FrameStreamOptions::deserialize(std::string_view text) {
  json::Reader r(text);
  FrameStreamOptions o;
  QUILLET_TRY(r.read_whole(o));
  return o;
}

}  // namespace quillet
