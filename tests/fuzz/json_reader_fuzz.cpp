// The JSON reader on any text: whole-text parsing (strict and with the
// browser's lone surrogates), the record reader over text and over a parsed
// value, and the writer's round trip.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "fuzz_check.h"
#include "json/json.h"
#include "json/reader.h"

namespace {

using quillet::Json;
using quillet::Status;
namespace json = quillet::json;

// A record with every kind of member the reader offers.
struct Sample {
  std::string name;
  std::uint64_t count = 0;
  std::optional<double> ratio;
  std::vector<std::int64_t> values;
  bool flag = false;
  Json extra;
};

Status read_value(json::Reader& r, Sample& out) {
  static const json::Record<Sample> kRecord{"Sample",
                                            {
                                                json::field("name", &Sample::name),
                                                json::field("count", &Sample::count).or_default(),
                                                json::field("ratio", &Sample::ratio),
                                                json::field("values", &Sample::values).or_default(),
                                                json::field("flag", &Sample::flag).or_default(),
                                                json::field("extra", &Sample::extra).or_default(),
                                            }};
  return r.read_record(kRecord, out);
}

// The written form of a value reads back as the same value.
void check_round_trip(const Json& value) {
  const std::string text = json::write(value);
  auto again = json::parse(text);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(*again == value);
  FUZZ_CHECK(json::write(*again) == text);
  auto pretty = json::parse(json::write_pretty(value));
  FUZZ_CHECK(pretty.ok() && *pretty == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto strict = json::parse(text);
  json::ParseOptions lenient_options;
  lenient_options.lenient_surrogates = true;
  auto lenient = json::parse(text, lenient_options);
  if (strict.ok()) {
    // Leniency only ever admits more texts, and the same value for the rest.
    FUZZ_CHECK(lenient.ok() && *lenient == *strict);
    check_round_trip(*strict);
    json::describe_value(*strict);
  } else {
    FUZZ_CHECK(strict.error().kind == quillet::ErrorKind::InvalidArgument);
  }
  if (lenient.ok()) check_round_trip(*lenient);

  // The streaming reader takes the same texts as the whole-text parser.
  {
    json::Reader r(text);
    Json any;
    Status s = r.read_whole(any);
    FUZZ_CHECK(s.ok() == strict.ok());
    if (s.ok()) FUZZ_CHECK(any == *strict);
  }

  // A record over text; a failed record read leaves the target as it was
  // (what follows the record is checked apart).
  Sample before;
  before.name = "unchanged";
  {
    json::Reader r(text);
    Sample out = before;
    Status s = read_value(r, out);
    if (!s.ok()) {
      FUZZ_CHECK(out.name == "unchanged" && out.values.empty());
      FUZZ_CHECK(s.error().kind == quillet::ErrorKind::InvalidArgument);
    } else {
      (void)r.finish();
    }
  }
  // The same record over the parsed value.
  if (strict.ok()) {
    json::Reader r(*strict);
    Sample out = before;
    Status s = read_value(r, out);
    if (!s.ok()) FUZZ_CHECK(out.name == "unchanged" && out.values.empty());
    quillet::Config config;
    json::Reader rc(*strict);
    (void)rc.read_whole(config);
  }
  return 0;
}
