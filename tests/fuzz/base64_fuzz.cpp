// Base64: the strict decoder on any text, and encoding any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "json/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Decoding is strict, so a text it takes is the one canonical encoding of
  // its bytes; a failure is invalid_argument and nothing else.
  auto decoded = quillet::base64::decode(text);
  if (decoded.ok()) {
    FUZZ_CHECK(quillet::base64::encode(decoded->data(), decoded->size()) == text);
  } else {
    FUZZ_CHECK(decoded.error().kind == quillet::ErrorKind::InvalidArgument);
  }

  // Any bytes survive a round trip.
  const std::string encoded = quillet::base64::encode(data, size);
  FUZZ_CHECK(encoded.size() == (size + 2) / 3 * 4);
  auto back = quillet::base64::decode(encoded);
  FUZZ_CHECK(back.ok());
  FUZZ_CHECK(back->size() == size && std::equal(back->begin(), back->end(), data));
  return 0;
}
