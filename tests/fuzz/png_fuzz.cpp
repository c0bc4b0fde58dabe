// PNG decoding and the PNG / JPEG size readers on any bytes.
#include <cstddef>
#include <cstdint>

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

  if (auto dims = quillet::png::png_dimensions(bytes)) {
    FUZZ_CHECK(dims->first > 0 && dims->second > 0);
  }
  if (auto dims = quillet::png::jpeg_dimensions(bytes)) {
    FUZZ_CHECK(dims->first > 0 && dims->second > 0);
  }
  return 0;
}
