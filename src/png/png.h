// PNG decoding to RGBA, and the sizes of PNG and JPEG files.
//
// The decoder is narrow on purpose: 8 bits per sample, not interlaced, colour
// types 0 (grey), 2 (RGB), 3 (palette), 4 (grey + alpha) and 6 (RGBA). Chunk
// checksums are not verified and ancillary chunks (transparency, gamma, text,
// colour profiles) are not applied. Every failure is kind view with the
// message "png decode: {reason}".
//
// The data is untrusted: sizes are computed without wrapping, a header whose
// image would exceed kMaxPixels is refused before anything is allocated, no
// buffer is larger than a small multiple of what the compressed data can
// inflate to (deflate gives at most 1032 bytes a byte), so a small file
// cannot claim a large allocation, and inflation stops once the rows are
// complete. Rows are inflated, reconstructed and converted one at a time.
//
// Every function is pure: no state between calls, safe on any thread at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/error.h"
#include "engine/images.h"

namespace quillet::png {

using Bytes = std::span<const std::uint8_t>;
using Rgb = std::array<std::uint8_t, 3>;
// (width, height)
using ImageSize = std::pair<std::uint32_t, std::uint32_t>;

// The largest image the decoder accepts, in pixels: 2^27, a 512 MiB RGBA
// buffer (8192 x 16384, or a 4K-wide page 32768 rows long). Larger headers
// fail with "image too large: {width}x{height}".
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 27;

// A whole PNG file to RGBA. Reasons, tested in this order: "invalid PNG
// signature", "missing IHDR" (fewer than 16 bytes), "truncated PNG chunk",
// "IHDR too short", "bad PLTE length", "missing IHDR" (no IHDR chunk),
// "unsupported bit depth {} (only 8)", "unsupported interlace {}",
// "empty image", "indexed PNG without PLTE", "unsupported color type {}",
// "image too large: {}x{}", "inflate: {}", "inflated data too short: {} < {}".
Result<RgbaImage> decode(Bytes data);

// The same in two steps, for a caller that owns the memory the pixels go to:
// `decoded_size` makes every check `decode` makes before inflating (same
// errors) and answers (width, height); `decode_into` decodes into `rgba`,
// which must hold exactly width * height * 4 bytes ("png decode: target of
// {n} bytes for a {w}x{h} image" otherwise) and may start with any content.
// On an error `rgba` holds rows written so far.
Result<ImageSize> decoded_size(Bytes data);
Status decode_into(Bytes data, std::span<std::uint8_t> rgba);

// (width, height) from the IHDR at the start of a PNG file; none for fewer
// than 29 bytes, a wrong signature, a first chunk other than IHDR or a zero
// size. The length field and later chunks are not examined.
std::optional<ImageSize> png_dimensions(Bytes data);

// (width, height) from the first frame header (SOFn) of a JPEG file, walking
// its markers; none when the walk finds no usable size.
std::optional<ImageSize> jpeg_dimensions(Bytes data);

// --- Steps of the decoder, exposed for the engines' and the tests' use. ---

// The (red, green, blue) triples of PLTE data; a trailing partial triple is
// dropped (the decoder has refused such data before).
std::vector<Rgb> palette_entries(Bytes plte);

// Inflates one zlib stream until its end or until `limit` bytes have been
// produced, whichever comes first; bytes of the stream past the limit are not
// examined. Errors: "inflate: corrupt deflate stream" (not a valid stream) and
// "inflate: incomplete deflate stream" (the data ends before the stream does,
// an empty input included), inside "png decode: {}".
Result<std::vector<std::uint8_t>> inflate(Bytes compressed, std::size_t limit);

// Reconstructs one row. `row` is the filtered row without its filter byte,
// `prev` the reconstructed previous row (zeros for the first row), `out` the
// output row, all of one length; `bpp` is the filter distance. Filter types
// above 4 write nothing, leaving `out` as it was.
void unfilter(std::uint8_t filter, Bytes row, Bytes prev, std::span<std::uint8_t> out,
              std::size_t bpp);

// Unfiltered pixel bytes (width * height pixels of the colour type) to RGBA.
// A palette index beyond the palette gives opaque black. For colour type 6
// the buffer is handed back as it is. The colour type must be one of the five
// supported ones; the caller has checked it.
std::vector<std::uint8_t> to_rgba(std::vector<std::uint8_t> pixels, std::uint32_t width,
                                  std::uint32_t height, std::uint8_t color_type,
                                  const std::vector<Rgb>& palette);

// "png decode: unsupported color type {}"
EngineError color_type_error(std::uint8_t color_type);
// "png decode: {text}", kind view.
EngineError error_str(std::string_view text);
EngineError error_string(std::string text);

}  // namespace quillet::png
