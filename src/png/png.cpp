#include "png/png.h"

#include <algorithm>
#include <climits>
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

std::uint32_t be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | std::uint32_t{p[1]}; }

bool type_is(const std::uint8_t* p, const char (&name)[5]) { return std::memcmp(p, name, 4) == 0; }

// Bytes per pixel (also the filter distance) of the colour types other than
// the palette one, which needs the palette to decide; 0 for unknown types.
std::size_t direct_bytes_per_pixel(std::uint8_t color_type) {
  switch (color_type) {
    case 0: return 1;
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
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
  for (std::size_t i = 0; i + 3 <= plte.size(); i += 3) entries.push_back({plte[i], plte[i + 1], plte[i + 2]});
  return entries;
}

Result<std::vector<std::uint8_t>> inflate(Bytes compressed, std::size_t limit) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return error_string("inflate: cannot start decompressor");
  // zlib counts in uInt; inputs and outputs larger than that are fed in slices.
  constexpr std::size_t kMaxSlice = std::numeric_limits<uInt>::max();
  const std::uint8_t* in = compressed.data();
  std::size_t in_left = compressed.size();
  std::vector<std::uint8_t> out;
  std::size_t produced = 0;
  std::string failure;
  for (;;) {
    if (produced == limit) break;
    if (produced == out.size()) {
      // Grow with what arrives: a header's claimed size alone never causes a
      // large allocation, only data that really inflates that far.
      std::size_t next = std::max<std::size_t>(out.size() * 2, 64 * 1024);
      out.resize(std::min(next, limit));
    }
    if (zs.avail_in == 0 && in_left > 0) {
      std::size_t slice = std::min(in_left, kMaxSlice);
      zs.next_in = const_cast<Bytef*>(in);
      zs.avail_in = static_cast<uInt>(slice);
      in += slice;
      in_left -= slice;
    }
    std::size_t room = std::min(out.size() - produced, kMaxSlice);
    zs.next_out = out.data() + produced;
    zs.avail_out = static_cast<uInt>(room);
    int rc = ::inflate(&zs, Z_NO_FLUSH);
    produced += room - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) {
      failure = "corrupt deflate stream";
      break;
    }
    if (rc == Z_MEM_ERROR) {
      failure = "out of memory";
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      failure = zs.msg != nullptr ? zs.msg : "decompressor failure";
      break;
    }
    // Room was left and every input byte was taken: the stream stops early.
    if (zs.avail_out > 0 && zs.avail_in == 0 && in_left == 0) {
      failure = "incomplete deflate stream";
      break;
    }
  }
  inflateEnd(&zs);
  if (!failure.empty()) return error_string("inflate: " + failure);
  out.resize(produced);
  return out;
}

void unfilter(std::uint8_t filter, Bytes row, Bytes prev, std::span<std::uint8_t> out, std::size_t bpp) {
  const std::size_t n = std::min({row.size(), prev.size(), out.size()});
  switch (filter) {
    case 0:
      std::copy_n(row.begin(), n, out.begin());
      break;
    case 1:
      for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t a = i >= bpp ? out[i - bpp] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] + a);
      }
      break;
    case 2:
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < n; ++i) {
        unsigned a = i >= bpp ? out[i - bpp] : 0;
        unsigned b = prev[i];
        out[i] = static_cast<std::uint8_t>(row[i] + (a + b) / 2);
      }
      break;
    case 4:
      for (std::size_t i = 0; i < n; ++i) {
        int a = i >= bpp ? out[i - bpp] : 0;
        int b = prev[i];
        int c = i >= bpp ? prev[i - bpp] : 0;
        int p = a + b - c;
        int pa = p > a ? p - a : a - p;
        int pb = p > b ? p - b : b - p;
        int pc = p > c ? p - c : c - p;
        int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        out[i] = static_cast<std::uint8_t>(row[i] + pred);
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
  const std::uint8_t* src = pixels.data();
  std::uint8_t* dst = rgba.data();
  switch (color_type) {
    case 0:
      for (std::size_t i = 0; i < count; ++i, dst += 4) {
        dst[0] = dst[1] = dst[2] = src[i];
        dst[3] = 255;
      }
      break;
    case 2:
      for (std::size_t i = 0; i < count; ++i, dst += 4, src += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
      }
      break;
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
    default:
      break;
  }
  return rgba;
}

Result<RgbaImage> decode(Bytes data) {
  if (!has_signature(data)) return error_str("invalid PNG signature");
  if (data.size() < 16) return error_str("missing IHDR");

  Header header;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> compressed;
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
      palette = palette_entries(content);
    } else if (type_is(type, "IDAT")) {
      compressed.insert(compressed.end(), content.begin(), content.end());
    } else if (type_is(type, "IEND")) {
      break;
    }
    pos = body_end + 4;
  }

  if (!header.seen) return error_str("missing IHDR");
  if (header.bit_depth != 8)
    return error_string("unsupported bit depth " + std::to_string(header.bit_depth) + " (only 8)");
  if (header.interlace != 0) return error_string("unsupported interlace " + std::to_string(header.interlace));
  if (header.width == 0 || header.height == 0) return error_str("empty image");
  std::size_t bpp = direct_bytes_per_pixel(header.color_type);
  if (header.color_type == 3) {
    if (palette.empty()) return error_str("indexed PNG without PLTE");
    bpp = 1;
  }
  if (bpp == 0) return color_type_error(header.color_type);

  // Two 32-bit factors cannot wrap 64 bits; once the pixel count is capped,
  // every size below is far from wrapping as well.
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  if (pixels > kMaxPixels)
    return error_string("image too large: " + std::to_string(header.width) + "x" +
                        std::to_string(header.height));
  const std::size_t width = header.width;
  const std::size_t height = header.height;
  const std::size_t stride = bpp * width;
  const std::size_t needed = (stride + 1) * height;

  QUILLET_ASSIGN_OR_RETURN(std::vector<std::uint8_t> inflated, inflate(compressed, needed));
  compressed = {};
  if (inflated.size() < needed)
    return error_string("inflated data too short: " + std::to_string(inflated.size()) + " < " +
                        std::to_string(needed));

  std::vector<std::uint8_t> image(stride * height);
  const std::vector<std::uint8_t> zero_row(stride);
  Bytes prev = zero_row;
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* line = inflated.data() + y * (stride + 1);
    std::span<std::uint8_t> out(image.data() + y * stride, stride);
    unfilter(line[0], Bytes(line + 1, stride), prev, out, bpp);
    prev = out;
  }
  inflated = {};

  RgbaImage result;
  result.rgba = to_rgba(std::move(image), header.width, header.height, header.color_type, palette);
  result.width = header.width;
  result.height = header.height;
  return result;
}

std::optional<ImageSize> png_dimensions(Bytes data) {
  if (data.size() < 29 || !has_signature(data) || !type_is(data.data() + 12, "IHDR")) return std::nullopt;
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
