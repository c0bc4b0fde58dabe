// Captured images and frames as engines hand them to the kernel and to hosts.
//
// Each record owns its bytes; a decoded image is 8-bit RGBA, four bytes a
// pixel, rows top to bottom with no padding between rows, so `rgba` holds
// width * height * 4 bytes. Plain values: move them rather than copy (frames
// are large); not synchronised themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/error.h"

namespace quillet {

// A decoded capture.
struct RgbaImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A capture whose pixels are not written yet: `write` writes width * height
// * 4 bytes of RGBA into a span of exactly that size (any other size is an
// error), once. It holds what it needs (the encoded picture, say) and no
// engine state, so it may run after the engine's locks are released and on
// any thread. Errors are the ones decoding the capture would answer.
struct DeferredRgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::function<Status(std::span<std::uint8_t>)> write;
};

// A capture as the engine produced it: a whole PNG or JPEG file. The size is
// read from the data and is 0 when the data gives none.
struct EncodedImage {
  std::vector<std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// One decoded frame of a tab's frame stream; `seq` is the tab's frame number,
// counting up.
struct ViewFrame {
  std::vector<std::uint8_t> rgba;
  std::uint64_t seq = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  // A captured picture as frame `seq`; its pixels are moved, not copied.
  static ViewFrame of(RgbaImage&& image, std::uint64_t seq) {
    return ViewFrame{std::move(image.rgba), seq, image.width, image.height};
  }
};

// One undecoded frame of a tab's frame stream: `mime` is "image/jpeg" and
// `data` the JPEG file.
struct EncodedFrame {
  std::string mime;
  std::vector<std::uint8_t> data;
  std::uint64_t seq = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace quillet
