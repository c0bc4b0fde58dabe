#include "png/png.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <zlib.h>

namespace quillet::png {
namespace {

constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

bool has_signature(Bytes data) {
  return data.size() >= 8 && std::memcmp(data.data(), kSignature, 8) == 0;
}

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::uint32_t be16(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 8) | std::uint32_t{p[1]};
}

bool type_is(const std::uint8_t* p, const char (&name)[5]) { return std::memcmp(p, name, 4) == 0; }

// Bytes per pixel (also the filter distance) of the colour types other than
// the palette one, which needs the palette to decide; 0 for unknown types.
std::size_t direct_bytes_per_pixel(std::uint8_t color_type) {
  switch (color_type) {
    case 0:
      return 1;
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 0;
  }
}

struct Header {
  bool seen = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 0;
  std::uint8_t color_type = 0;
  std::uint8_t interlace = 0;
};

}  // namespace

EngineError error_str(std::string_view text) {
  std::string message = "png decode: ";
  message.append(text);
  return EngineError(ErrorKind::View, std::move(message));
}

EngineError error_string(std::string text) { return error_str(text); }

EngineError color_type_error(std::uint8_t color_type) {
  return error_string("unsupported color type " + std::to_string(color_type));
}

std::vector<Rgb> palette_entries(Bytes plte) {
  std::vector<Rgb> entries;
  entries.reserve(plte.size() / 3);
  for (std::size_t i = 0; i + 3 <= plte.size(); i += 3)
    entries.push_back({plte[i], plte[i + 1], plte[i + 2]});
  return entries;
}

namespace {

// One zlib stream, fed from one buffer and read out piece by piece, so that a
// caller can take the rows of an image as they come instead of the whole
// inflated image at once. Not copyable: zlib's state points back at the
// stream record.
class Inflater {
 public:
  explicit Inflater(Bytes compressed) : in_(compressed.data()), in_left_(compressed.size()) {
    started_ = inflateInit(&zs_) == Z_OK;
    // The Adler-32 trailer guards against what the PNG's own chunk checksums,
    // which are not verified either, would; computing it was a tenth of the
    // decode.
    if (started_) (void)inflateValidate(&zs_, 0);
  }
  ~Inflater() {
    if (started_) inflateEnd(&zs_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Fills `out` as far as the stream goes and answers the number of bytes
  // written: all of them, or fewer once the stream has ended.
  Result<std::size_t> read(std::span<std::uint8_t> out) {
    if (!started_) return error_str("inflate: cannot start decompressor");
    // zlib counts in uInt; inputs and outputs larger than that go in slices.
    constexpr std::size_t kMaxSlice = std::numeric_limits<uInt>::max();
    std::size_t written = 0;
    while (written < out.size() && !ended_) {
      if (zs_.avail_in == 0 && in_left_ > 0) {
        const std::size_t slice = std::min(in_left_, kMaxSlice);
        zs_.next_in = const_cast<Bytef*>(in_);
        zs_.avail_in = static_cast<uInt>(slice);
        in_ += slice;
        in_left_ -= slice;
      }
      const std::size_t room = std::min(out.size() - written, kMaxSlice);
      zs_.next_out = out.data() + written;
      zs_.avail_out = static_cast<uInt>(room);
      const int rc = ::inflate(&zs_, Z_NO_FLUSH);
      written += room - zs_.avail_out;
      if (rc == Z_STREAM_END) {
        ended_ = true;
      } else if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) {
        return error_str("inflate: corrupt deflate stream");
      } else if (rc == Z_MEM_ERROR) {
        return error_str("inflate: out of memory");
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        return error_string(std::string("inflate: ") +
                            (zs_.msg != nullptr ? zs_.msg : "decompressor failure"));
      } else if (zs_.avail_out > 0 && zs_.avail_in == 0 && in_left_ == 0) {
        // Room was left and every input byte was taken: the stream stops early.
        return error_str("inflate: incomplete deflate stream");
      }
    }
    return written;
  }

 private:
  z_stream zs_{};
  bool started_ = false;
  bool ended_ = false;
  const std::uint8_t* in_;
  std::size_t in_left_;
};

// Deflate turns one input byte into at most 1032 output bytes (a stored
// length code of 258 bytes in two bits); with the end of a stream, a margin.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// Converts `count` unfiltered pixels of the colour type to RGBA at `dst`.
void pixels_to_rgba(const std::uint8_t* src, std::size_t count, std::uint8_t color_type,
                    const std::vector<Rgb>& palette, std::uint8_t* dst) {
  switch (color_type) {
    case 0:
      for (std::size_t i = 0; i < count; ++i, dst += 4) {
        dst[0] = dst[1] = dst[2] = src[i];
        dst[3] = 255;
      }
      break;
    case 2: {
      std::size_t i = 0;
      if constexpr (std::endian::native == std::endian::little) {
        // One four-byte move a pixel: its fourth byte, the next pixel's red,
        // becomes the alpha. Not for the last pixel, which has no next one.
        for (; i + 1 < count; ++i, dst += 4, src += 3) {
          std::uint32_t pixel = 0;
          std::memcpy(&pixel, src, 4);
          pixel |= 0xFF000000u;
          std::memcpy(dst, &pixel, 4);
        }
      }
      for (; i < count; ++i, dst += 4, src += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
      }
      break;
    }
    case 3:
      for (std::size_t i = 0; i < count; ++i, dst += 4) {
        const std::size_t index = src[i];
        if (index < palette.size()) {
          dst[0] = palette[index][0];
          dst[1] = palette[index][1];
          dst[2] = palette[index][2];
        } else {
          dst[0] = dst[1] = dst[2] = 0;
        }
        dst[3] = 255;
      }
      break;
    case 4:
      for (std::size_t i = 0; i < count; ++i, dst += 4, src += 2) {
        dst[0] = dst[1] = dst[2] = src[0];
        dst[3] = src[1];
      }
      break;
    case 6:
      std::memcpy(dst, src, count * 4);
      break;
    default:
      break;
  }
}

}  // namespace

Result<std::vector<std::uint8_t>> inflate(Bytes compressed, std::size_t limit) {
  Inflater stream(compressed);
  std::vector<std::uint8_t> out;
  std::size_t produced = 0;
  while (produced < limit) {
    // Grow with what arrives: a header's claimed size alone never causes a
    // large allocation, only data that really inflates that far.
    out.resize(std::min(std::max<std::size_t>(out.size() * 2, 64 * 1024), limit));
    QUILLET_ASSIGN_OR_RETURN(std::size_t got, stream.read(std::span(out).subspan(produced)));
    produced += got;
    if (produced < out.size()) break;  // the stream has ended
  }
  out.resize(produced);
  return out;
}

void unfilter(std::uint8_t filter, Bytes row, Bytes prev, std::span<std::uint8_t> out,
              std::size_t bpp) {
  const std::size_t n = std::min({row.size(), prev.size(), out.size()});
  // The first pixel has no left neighbour (a = c = 0); after it, no test per
  // byte, so that the loops stay tight (the Up loop vectorises).
  const std::size_t lead = std::min(bpp, n);
  const std::uint8_t* __restrict x = row.data();
  const std::uint8_t* __restrict b = prev.data();
  std::uint8_t* __restrict o = out.data();
  switch (filter) {
    case 0:
      std::memcpy(o, x, n);
      break;
    case 1:
      for (std::size_t i = 0; i < lead; ++i) o[i] = x[i];
      for (std::size_t i = lead; i < n; ++i) o[i] = static_cast<std::uint8_t>(x[i] + o[i - bpp]);
      break;
    case 2: {
      // Eight byte lanes at a time: the low seven bits of each lane are added,
      // the top bit is the exclusive or of both tops and the carry into it,
      // so no carry crosses into the next lane.
      constexpr std::uint64_t kTop = 0x8080808080808080ull;
      std::size_t i = 0;
      for (; i + 8 <= n; i += 8) {
        std::uint64_t u = 0;
        std::uint64_t v = 0;
        std::memcpy(&u, x + i, 8);
        std::memcpy(&v, b + i, 8);
        const std::uint64_t sum = ((u & ~kTop) + (v & ~kTop)) ^ ((u ^ v) & kTop);
        std::memcpy(o + i, &sum, 8);
      }
      for (; i < n; ++i) o[i] = static_cast<std::uint8_t>(x[i] + b[i]);
      break;
    }
    case 3:
      for (std::size_t i = 0; i < lead; ++i) o[i] = static_cast<std::uint8_t>(x[i] + b[i] / 2);
      for (std::size_t i = lead; i < n; ++i) {
        o[i] = static_cast<std::uint8_t>(x[i] + (unsigned{o[i - bpp]} + unsigned{b[i]}) / 2);
      }
      break;
    case 4:
      // With a = c = 0 the predictor is b.
      for (std::size_t i = 0; i < lead; ++i) o[i] = static_cast<std::uint8_t>(x[i] + b[i]);
      for (std::size_t i = lead; i < n; ++i) {
        const int a = o[i - bpp];
        const int up = b[i];
        const int c = b[i - bpp];
        const int pa = std::abs(up - c);
        const int pb = std::abs(a - c);
        const int pc = std::abs(a + up - 2 * c);
        const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? up : c);
        o[i] = static_cast<std::uint8_t>(x[i] + pred);
      }
      break;
    default:
      // An unknown filter leaves the row as it was; not an error.
      break;
  }
}

std::vector<std::uint8_t> to_rgba(std::vector<std::uint8_t> pixels, std::uint32_t width,
                                  std::uint32_t height, std::uint8_t color_type,
                                  const std::vector<Rgb>& palette) {
  const std::size_t count = std::size_t{width} * height;
  if (color_type == 6) {
    pixels.resize(count * 4);
    return pixels;
  }
  std::vector<std::uint8_t> rgba(count * 4);
  pixels_to_rgba(pixels.data(), count, color_type, palette, rgba.data());
  return rgba;
}

namespace {

// A file checked as far as it can be without inflating it: the header, the
// palette, the joined IDAT data and the filter distance.
struct Parsed {
  Header header;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> compressed;
  std::size_t bpp = 0;
};

Result<Parsed> parse(Bytes data) {
  if (!has_signature(data)) return error_str("invalid PNG signature");
  if (data.size() < 16) return error_str("missing IHDR");

  Parsed parsed;
  Header& header = parsed.header;
  // Offsets are 64-bit: start + 12 + a 32-bit length cannot wrap.
  const std::uint64_t size = data.size();
  std::uint64_t pos = 8;
  while (size - pos >= 8) {
    const std::uint8_t* chunk = data.data() + pos;
    const std::uint64_t length = be32(chunk);
    const std::uint64_t body = pos + 8;
    const std::uint64_t body_end = body + length;
    if (body_end + 4 > size) return error_str("truncated PNG chunk");
    const std::uint8_t* type = chunk + 4;
    Bytes content = data.subspan(body, length);
    if (type_is(type, "IHDR")) {
      if (length < 13) return error_str("IHDR too short");
      header.seen = true;
      header.width = be32(content.data());
      header.height = be32(content.data() + 4);
      header.bit_depth = content[8];
      header.color_type = content[9];
      header.interlace = content[12];
    } else if (type_is(type, "PLTE")) {
      if (length % 3 != 0) return error_str("bad PLTE length");
      parsed.palette = palette_entries(content);
    } else if (type_is(type, "IDAT")) {
      parsed.compressed.insert(parsed.compressed.end(), content.begin(), content.end());
    } else if (type_is(type, "IEND")) {
      break;
    }
    pos = body_end + 4;
  }

  if (!header.seen) return error_str("missing IHDR");
  if (header.bit_depth != 8)
    return error_string("unsupported bit depth " + std::to_string(header.bit_depth) + " (only 8)");
  if (header.interlace != 0)
    return error_string("unsupported interlace " + std::to_string(header.interlace));
  if (header.width == 0 || header.height == 0) return error_str("empty image");
  std::size_t bpp = direct_bytes_per_pixel(header.color_type);
  if (header.color_type == 3) {
    if (parsed.palette.empty()) return error_str("indexed PNG without PLTE");
    bpp = 1;
  }
  if (bpp == 0) return color_type_error(header.color_type);
  parsed.bpp = bpp;

  // Two 32-bit factors cannot wrap 64 bits; once the pixel count is capped,
  // every size below is far from wrapping as well.
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  if (pixels > kMaxPixels)
    return error_string("image too large: " + std::to_string(header.width) + "x" +
                        std::to_string(header.height));

  // Data too short to fill the rows however it inflates: inflate it as far as
  // it goes, growing with what arrives, to say how short it is. Every buffer
  // is thus bounded by what the compressed data can produce, not by the
  // header's claim alone.
  const std::size_t needed = (bpp * header.width + 1) * std::size_t{header.height};
  if (needed > (parsed.compressed.size() + 1) * kMaxInflateRatio) {
    QUILLET_ASSIGN_OR_RETURN(std::vector<std::uint8_t> inflated,
                             inflate(parsed.compressed, needed));
    return error_string("inflated data too short: " + std::to_string(inflated.size()) + " < " +
                        std::to_string(needed));
  }
  return parsed;
}

// Writes the image's RGBA rows to `rgba`, which holds exactly width * height
// * 4 bytes and need not start zeroed.
Status write_rows(const Parsed& parsed, std::span<std::uint8_t> rgba) {
  const Header& header = parsed.header;
  const std::size_t bpp = parsed.bpp;
  const std::size_t width = header.width;
  const std::size_t height = header.height;
  const std::size_t stride = bpp * width;
  const std::size_t needed = (stride + 1) * height;

  // Row by row: each row is inflated, reconstructed against the one before and
  // written out as RGBA while it is in the cache; the inflated image is never
  // held whole.
  const std::size_t out_stride = width * 4;
  // The filtered row with its filter byte, then two reconstructed rows: the
  // previous one (all zeros before the first row) and the current one.
  std::vector<std::uint8_t> rows(stride + 1 + 2 * stride);
  std::span<std::uint8_t> line(rows.data(), stride + 1);
  std::span<std::uint8_t> prev(rows.data() + stride + 1, stride);
  std::span<std::uint8_t> cur(rows.data() + stride + 1 + stride, stride);
  Inflater stream(parsed.compressed);
  for (std::size_t y = 0; y < height; ++y) {
    QUILLET_ASSIGN_OR_RETURN(std::size_t got, stream.read(line));
    if (got < line.size()) {
      return error_string("inflated data too short: " + std::to_string(y * (stride + 1) + got) +
                          " < " + std::to_string(needed));
    }
    std::uint8_t* out = rgba.data() + y * out_stride;
    if (header.color_type == 6) {
      // RGBA rows are reconstructed in place, against the row written before.
      // An unknown filter writes nothing, so its row is zeroed first: the
      // target may hold anything.
      std::span<std::uint8_t> target(out, stride);
      if (line[0] > 4) std::fill(target.begin(), target.end(), std::uint8_t{0});
      unfilter(line[0], line.subspan(1),
               y == 0 ? prev : std::span<std::uint8_t>(out - out_stride, stride), target, bpp);
    } else {
      if (line[0] > 4) std::fill(cur.begin(), cur.end(), std::uint8_t{0});
      unfilter(line[0], line.subspan(1), prev, cur, bpp);
      pixels_to_rgba(cur.data(), width, header.color_type, parsed.palette, out);
      std::swap(prev, cur);
    }
  }
  return ok_status();
}

}  // namespace

Result<RgbaImage> decode(Bytes data) {
  QUILLET_ASSIGN_OR_RETURN(Parsed parsed, parse(data));
  RgbaImage result;
  result.width = parsed.header.width;
  result.height = parsed.header.height;
  result.rgba.resize(std::size_t{result.width} * result.height * 4);
  QUILLET_TRY(write_rows(parsed, result.rgba));
  return result;
}

Result<ImageSize> decoded_size(Bytes data) {
  QUILLET_ASSIGN_OR_RETURN(Parsed parsed, parse(data));
  return ImageSize{parsed.header.width, parsed.header.height};
}

Status decode_into(Bytes data, std::span<std::uint8_t> rgba) {
  QUILLET_ASSIGN_OR_RETURN(Parsed parsed, parse(data));
  const std::size_t size = std::size_t{parsed.header.width} * parsed.header.height * 4;
  if (rgba.size() != size) {
    return error_string("target of " + std::to_string(rgba.size()) + " bytes for a " +
                        std::to_string(parsed.header.width) + "x" +
                        std::to_string(parsed.header.height) + " image");
  }
  return write_rows(parsed, rgba);
}

std::optional<ImageSize> png_dimensions(Bytes data) {
  if (data.size() < 29 || !has_signature(data) || !type_is(data.data() + 12, "IHDR"))
    return std::nullopt;
  std::uint32_t width = be32(data.data() + 16);
  std::uint32_t height = be32(data.data() + 20);
  if (width == 0 || height == 0) return std::nullopt;
  return ImageSize{width, height};
}

std::optional<ImageSize> jpeg_dimensions(Bytes data) {
  const std::size_t size = data.size();
  if (size < 6 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
  std::size_t p = 2;
  for (;;) {
    if (data[p] != 0xFF) {
      ++p;  // scanning for the next marker
    } else {
      std::size_t k = p + 1;
      while (k < size && data[k] == 0xFF) ++k;
      if (k >= size) return std::nullopt;
      const std::uint8_t m = data[k];
      if (m == 0xD8 || m == 0xD9 || m == 0x01) {
        p = k + 1;
      } else {
        if (k + 2 >= size) return std::nullopt;
        const std::size_t length = be16(data.data() + k + 1);
        if (length < 2) return std::nullopt;
        const bool frame_header = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (frame_header) {
          if (k + 7 >= size) return std::nullopt;
          std::uint32_t height = be16(data.data() + k + 4);
          std::uint32_t width = be16(data.data() + k + 6);
          if (width == 0 || height == 0) return std::nullopt;
          return ImageSize{width, height};
        }
        p = k + 1 + length;
      }
    }
    if (p + 3 >= size) return std::nullopt;
  }
}

}  // namespace quillet::png
