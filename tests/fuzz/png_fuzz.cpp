// PNG decoding and the PNG / JPEG size readers on any bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "png/png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quillet::png::Bytes bytes(data, size);

  auto image = quillet::png::decode(bytes);
  if (image.ok()) {
    // A decoded image is whole and within the decoder's limit. (Its size may
    // differ from png_dimensions': the decoder takes an IHDR wherever it is,
    // the size reader only at the start.)
    FUZZ_CHECK(image->width > 0 && image->height > 0);
    FUZZ_CHECK(std::uint64_t{image->width} * image->height <= quillet::png::kMaxPixels);
    FUZZ_CHECK(image->rgba.size() == std::size_t{image->width} * image->height * 4);
  } else {
    FUZZ_CHECK(image.error().kind == quillet::ErrorKind::View);
  }

  // In two steps, into a buffer of junk: the same picture or the same error.
  auto dims = quillet::png::decoded_size(bytes);
  if (dims.ok()) {
    std::vector<std::uint8_t> target(std::size_t{dims->first} * dims->second * 4, 0xAB);
    auto into = quillet::png::decode_into(bytes, target);
    FUZZ_CHECK(into.ok() == image.ok());
    if (into.ok()) {
      FUZZ_CHECK(target == image->rgba);
    } else {
      FUZZ_CHECK(into.error().message == image.error().message);
    }
  } else {
    FUZZ_CHECK(!image.ok() && dims.error().message == image.error().message);
  }

  if (auto dims = quillet::png::png_dimensions(bytes)) {
    FUZZ_CHECK(dims->first > 0 && dims->second > 0);
  }
  if (auto dims = quillet::png::jpeg_dimensions(bytes)) {
    FUZZ_CHECK(dims->first > 0 && dims->second > 0);
  }
  return 0;
}
