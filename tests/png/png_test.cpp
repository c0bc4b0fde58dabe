/*
 * Checks PNG decoding, inflating and the PNG and JPEG size readers against files assembled in
 * memory. PngFile appends chunks to a growing byte vector, taking big-endian fields from put32 and
 * compressed scanlines from zlib_compress; its bytes() result goes to the functions under test.
 * Files that must decode pass through decode_ok, which requires decode, decoded_size and
 * decode_into to agree, while the failure tests call those functions directly and compare error
 * texts. Case tables run under SCOPED_TRACE, so a failed expectation names its row. Filter tests
 * use both hand-worked rows and rows produced by filter_rows, which is the inverse of what the
 * decoder does.
 */
#include "png/png.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

namespace quillet::png {
namespace {

using ByteVec = std::vector<std::uint8_t>;

ByteVec zlib_compress(const ByteVec& raw) {
  // compress2 reads `size` as the room available and overwrites it with the length produced, so it
  // starts at zlib's worst case and the vector is cut down afterwards.
  uLongf size = compressBound(raw.size());
  ByteVec out(size);
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot stand
  // in a function that returns one.
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), raw.size(), 9), Z_OK);
  out.resize(size);
  return out;
}

// Appends the most significant byte first, the order PNG uses for lengths, sizes and checksums:
// 640 is 0x280 and becomes 0, 0, 2, 128.
void put32(ByteVec& v, std::uint32_t x) {
  v.push_back(static_cast<std::uint8_t>(x >> 24));
  v.push_back(static_cast<std::uint8_t>(x >> 16));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
  v.push_back(static_cast<std::uint8_t>(x));
}

// Builds PNG files chunk by chunk, with correct checksums unless asked not to.
class PngFile {
 public:
  // The signature takes the first eight bytes, so the first chunk starts at offset 8 and its data
  // at offset 16.
  PngFile() : bytes_{137, 80, 78, 71, 13, 10, 26, 10} {}

  // Writes length, type, data and checksum, and returns the builder for chaining. Neither the type
  // nor the data is checked, which lets a case write an IHDR of the wrong length or a chunk that
  // comes too late.
  PngFile& chunk(const std::string& type, const ByteVec& data, bool good_crc = true) {
    // The length counts the data alone, without the type or the checksum.
    put32(bytes_, static_cast<std::uint32_t>(data.size()));
    // Type and data are joined first because the checksum runs over both, but not over the length.
    ByteVec typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    bytes_.insert(bytes_.end(), typed.begin(), typed.end());
    std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size())));
    // XOR with a nonzero constant changes the value whatever it was, so a bad checksum can't turn
    // out right by chance.
    put32(bytes_, good_crc ? crc : crc ^ 0xDEADBEEF);
    return *this;
  }
  // Takes sizes, depth and colour type as given, including zero and unsupported values, since the
  // failure cases depend on writing them.
  PngFile& ihdr(std::uint32_t w, std::uint32_t h, std::uint8_t color_type, std::uint8_t depth = 8,
                std::uint8_t interlace = 0) {
    ByteVec d;
    put32(d, w);
    put32(d, h);
    // The two zeros are the compression and filter methods. With eight bytes of size before them,
    // these five bring the data to the 13 that an IHDR has.
    d.insert(d.end(), {depth, color_type, 0, 0, interlace});
    return chunk("IHDR", d);
  }
  // `rows` are the raw scanlines, each with its filter byte.
  PngFile& idat(const ByteVec& rows) { return chunk("IDAT", zlib_compress(rows)); }
  // The length may be zero or no multiple of three; both occur in the cases below.
  PngFile& plte(const ByteVec& triples) { return chunk("PLTE", triples); }
  PngFile& iend() { return chunk("IEND", {}); }
  // Appends bytes with no framing at all, for cut-off chunk headers and trailing junk.
  PngFile& raw(const ByteVec& tail) {
    bytes_.insert(bytes_.end(), tail.begin(), tail.end());
    return *this;
  }
  ByteVec bytes() const { return bytes_; }

 private:
  ByteVec bytes_;
};

// Decodes both ways, whole and into a caller's buffer that starts full of
// junk (as a host's fresh memory may), and expects the same picture.
RgbaImage decode_ok(const ByteVec& file) {
  auto r = decode(file);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
  // The failure is already recorded. An empty image lets the caller carry on, without reading a
  // value that isn't there.
  if (!r.ok()) return RgbaImage{};
  auto size = decoded_size(file);
  EXPECT_TRUE(size.ok()) << (size.ok() ? "" : size.error().message);
  if (size.ok()) {
    EXPECT_EQ(*size, ImageSize(r->width, r->height));
    // Widening the first factor makes the whole product a std::size_t computation instead of a
    // 32-bit one. A byte that decode_into leaves untouched stays 0xAB and shows up in the
    // comparison with decode's pixels.
    ByteVec target(std::size_t{size->first} * size->second * 4, 0xAB);
    Status into = decode_into(file, target);
    EXPECT_TRUE(into.ok()) << (into.ok() ? "" : into.error().message);
    EXPECT_EQ(target, r->rgba) << "decode_into differs from decode";
  }
  return r.value();
}

// Each case is one unfiltered row of two pixels, so what is tested is the expansion to four bytes
// a pixel: grey is repeated three times, and types without alpha get 255.
TEST(PngDecode, EveryColourTypeToRgba) {
  struct Case {
    const char* name;
    std::uint8_t color_type;
    // nullopt writes no PLTE chunk, while an empty vector writes one of length zero. The last case
    // needs that difference: an empty PLTE does no harm to an RGB image.
    std::optional<ByteVec> plte;
    ByteVec rows;  // 2 x 1 pixels, filter byte first
    ByteVec rgba;
  };
  // In the palette case the row {0, 1, 0} is filter 0 and then indexes 1 and 0, so the second
  // triple 40, 50, 60 comes out first. Index 200 in a palette of one colour is expected to give 0,
  // 0, 0, 255 and no error.
  const Case cases[] = {
      {"grey", 0, std::nullopt, {0, 7, 250}, {7, 7, 7, 255, 250, 250, 250, 255}},
      {"rgb", 2, std::nullopt, {0, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
      {"palette",
       3,
       ByteVec{10, 20, 30, 40, 50, 60},
       {0, 1, 0},
       {40, 50, 60, 255, 10, 20, 30, 255}},
      {"palette index past the end is opaque black",
       3,
       ByteVec{10, 20, 30},
       {0, 0, 200},
       {10, 20, 30, 255, 0, 0, 0, 255}},
      {"grey alpha", 4, std::nullopt, {0, 9, 100, 200, 0}, {9, 9, 9, 100, 200, 200, 200, 0}},
      {"rgba", 6, std::nullopt, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"rgb with an empty PLTE", 2, ByteVec{}, {0, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PngFile f;
    f.ihdr(2, 1, c.color_type);
    if (c.plte) f.plte(*c.plte);
    RgbaImage img = decode_ok(f.idat(c.rows).iend().bytes());
    EXPECT_EQ(img.width, 2u);
    EXPECT_EQ(img.height, 1u);
    EXPECT_EQ(img.rgba, c.rgba);
  }
}

// Hand-worked rows of a grey image (one byte a pixel), so that each filter's
// neighbours are visible: the expected values are computed on paper.
TEST(PngDecode, FiltersReconstructRows) {
  // With one byte a pixel, `rows` holds 2 * (width + 1) bytes and `grey` holds 2 * width.
  struct Case {
    const char* name;
    std::uint32_t width;
    ByteVec rows;  // two rows, filter byte first
    ByteVec grey;  // the reconstructed samples, row by row
  };
  // Sub: 5, then 5 + 3 = 8, then 8 + 250 = 258, which wraps to 2. Average: (0 + 200) / 2 = 100,
  // then (100 + 250) / 2 = 175; the sum 350 would be lost in a byte. Paeth "b, then c": the first
  // pixel takes 60 from above and becomes 70; for the second, left 70, above 50 and above-left 60
  // estimate 70 + 50 - 60 = 60, exactly the above-left sample, so it stays 60.
  const Case cases[] = {
      {"none", 2, {0, 1, 2, 0, 3, 4}, {1, 2, 3, 4}},
      {"sub sees zero left of the first pixel, wraps mod 256",
       3,
       {1, 5, 3, 250, 0, 0, 0, 0},
       {5, 8, 2, 0, 0, 0}},
      {"up on the first row sees zeros", 2, {2, 7, 8, 2, 1, 255}, {7, 8, 8, 7}},
      {"average adds without overflowing a byte", 2, {0, 200, 250, 3, 0, 0}, {200, 250, 100, 175}},
      {"average on the first row sees zeros above", 2, {3, 10, 10, 0, 0, 0}, {10, 15, 0, 0}},
      {"paeth picks b, then c", 2, {0, 60, 50, 4, 10, 0}, {60, 50, 70, 60}},
      {"paeth picks a", 2, {0, 60, 60, 4, 10, 0}, {60, 60, 70, 70}},
      {"paeth on the first row is sub", 2, {4, 9, 1, 0, 0, 0}, {9, 10, 0, 0}},
      {"unknown filter gives a zero row and the next row sees zeros",
       2,
       {7, 9, 9, 2, 4, 5},
       {0, 0, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RgbaImage img = decode_ok(PngFile().ihdr(c.width, 2, 0).idat(c.rows).iend().bytes());
    // Fatal, because the loop below indexes `rgba` by the expected count: a short image would be
    // read past its end.
    ASSERT_EQ(img.rgba.size(), c.grey.size() * 4);
    for (std::size_t i = 0; i < c.grey.size(); ++i) {
      // Comparing red and alpha is enough here; the spread of grey over all three channels is
      // checked in EveryColourTypeToRgba.
      EXPECT_EQ(img.rgba[i * 4], c.grey[i]) << "sample " << i;
      EXPECT_EQ(img.rgba[i * 4 + 3], 255) << "sample " << i;
    }
  }
}

// Forward filters as an encoder writes them, to round-trip every filter over
// multi-byte pixels (the filter distance is the pixel size).
ByteVec filter_rows(const ByteVec& pixels, std::size_t stride, std::size_t bpp,
                    std::uint8_t filter) {
  ByteVec out;
  // `pixels` must hold whole rows: a remainder smaller than `stride` would be dropped silently.
  const std::size_t height = pixels.size() / stride;
  for (std::size_t y = 0; y < height; ++y) {
    out.push_back(filter);
    for (std::size_t i = 0; i < stride; ++i) {
      // All four values are ints, so that a + b and a + b - c keep their full range and sign until
      // the final cast.
      int x = pixels[y * stride + i];
      // The left neighbour is the same channel of the previous pixel, hence `bpp` bytes back. The
      // test comes before the subtraction because the index is unsigned, and neighbours outside
      // the image count as zero.
      int a = i >= bpp ? pixels[y * stride + i - bpp] : 0;
      int b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      int c = (y > 0 && i >= bpp) ? pixels[(y - 1) * stride + i - bpp] : 0;
      // Filter 0, like any number without a case below, keeps this zero prediction and stores the
      // samples unchanged.
      int pred = 0;
      switch (filter) {
        case 1:
          pred = a;
          break;
        case 2:
          pred = b;
          break;
        case 3:
          pred = (a + b) / 2;
          break;
        case 4: {
          // Paeth picks the neighbour closest to p, with ties going to a, then b, then c. Encoder
          // and decoder have to break ties alike: a = 10, b = 20, c = 15 gives p = 15 and picks c,
          // but a = b = 10, c = 0 gives p = 20, equal distances for a and b, and picks a.
          int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          break;
        }
        default:
          break;
      }
      // The cast keeps the difference modulo 256: 5 - 8 = -3 is stored as 253, and the decoder's
      // 253 + 8 = 261 wraps back to 5.
      out.push_back(static_cast<std::uint8_t>(x - pred));
    }
  }
  return out;
}

// Widths of one pixel, of a few, and of rows long enough that the decoder's
// eight-byte steps run with a tail after them; random samples, so that sums
// wrap around 256 in every lane.
TEST(PngDecode, EveryFilterRoundTripsEveryDirectColourType) {
  // Four rows give the filters that look upwards a real row above them, besides the first row that
  // sees zeros.
  const std::uint32_t h = 4;
  // A fixed seed gives the same pixels on every run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  // Unsigned arithmetic wraps at 32 bits without undefined behaviour. The sample comes from bits
  // 16 to 23, because the lowest bits of such a generator repeat after very few steps.
  auto next = [&] { return static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
  // At width 1 a row is a single pixel, so no byte has a left neighbour. At width 37 the rows are
  // 37, 74, 111 or 148 bytes long, none of them a multiple of eight.
  for (std::uint32_t w : {1u, 5u, 37u}) {
    for (std::uint8_t color_type : {0, 2, 4, 6}) {
      const std::size_t bpp = color_type == 0 ? 1 : color_type == 4 ? 2 : color_type == 2 ? 3 : 4;
      ByteVec pixels(w * h * bpp);
      for (auto& p : pixels) p = next();
      ByteVec expected;
      for (std::size_t i = 0; i < w * h; ++i) {
        const std::uint8_t* px = &pixels[i * bpp];
        // One or two bytes a pixel means grey, whose sample fills red, green and blue; a second
        // byte is the alpha.
        if (bpp <= 2) {
          expected.insert(expected.end(),
                          {px[0], px[0], px[0], bpp == 2 ? px[1] : std::uint8_t{255}});
        } else {
          expected.insert(expected.end(),
                          {px[0], px[1], px[2], bpp == 4 ? px[3] : std::uint8_t{255}});
        }
      }
      // The expected picture stays the same for all five filters, because filtering loses nothing.
      for (std::uint8_t filter = 0; filter <= 4; ++filter) {
        SCOPED_TRACE("width " + std::to_string(w) + " colour type " + std::to_string(color_type) +
                     " filter " + std::to_string(filter));
        ByteVec rows = filter_rows(pixels, w * bpp, bpp, filter);
        RgbaImage img = decode_ok(PngFile().ihdr(w, h, color_type).idat(rows).iend().bytes());
        EXPECT_EQ(img.rgba, expected);
      }
    }
  }
}

// An unknown filter is expected to zero the row's samples before they are turned into colours, so
// the result depends on the colour type: opaque black without an alpha channel, fully transparent
// with one, and the first palette entry 11, 22, 33 for index 0.
TEST(PngDecode, UnknownFilterGivesZeroPixelsOfEachColourType) {
  struct Case {
    std::uint8_t color_type;
    ByteVec plte;
    ByteVec row;  // one pixel after filter byte 7
    ByteVec rgba;
  };
  const Case cases[] = {
      {0, {}, {7, 99}, {0, 0, 0, 255}},
      {2, {}, {7, 1, 2, 3}, {0, 0, 0, 255}},
      {3, {11, 22, 33, 44, 55, 66}, {7, 1}, {11, 22, 33, 255}},
      {4, {}, {7, 1, 2}, {0, 0, 0, 0}},
      {6, {}, {7, 1, 2, 3, 4}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Cast because a std::uint8_t would be printed as a character.
    SCOPED_TRACE(static_cast<int>(c.color_type));
    PngFile f;
    f.ihdr(1, 1, c.color_type);
    // In this table an empty vector stands for no PLTE chunk, unlike in EveryColourTypeToRgba.
    if (!c.plte.empty()) f.plte(c.plte);
    EXPECT_EQ(decode_ok(f.idat(c.row).iend().bytes()).rgba, c.rgba);
  }
}

// Every file here must give the same two pixels, however its chunks are split, damaged or followed
// by other bytes.
TEST(PngDecode, ChunkLayoutVariantsDecodeLikeTheWholeFile) {
  const ByteVec rows = {0, 1, 2, 3, 0, 4, 5, 6};  // 1 x 2 RGB
  const ByteVec expected = {1, 2, 3, 255, 4, 5, 6, 255};
  const ByteVec z = zlib_compress(rows);
  // The cut falls in the middle of the compressed stream, so neither half inflates on its own: the
  // decoder has to join the IDAT data across the tEXt chunk.
  const ByteVec first(z.begin(), z.begin() + z.size() / 2),
      second(z.begin() + z.size() / 2, z.end());

  struct Case {
    const char* name;
    ByteVec file;
  };
  // Seven trailing bytes are too few for a length and a type and are ignored; a full eight-byte
  // header that promises absent data is an error in FailuresInTheirOrder. The replaced IHDR asks
  // for 16 bits, so the depth may be judged only once the chunks are read. The image needs 2 * (1
  // + 3) = 8 inflated bytes, and the ninth, 77, is dropped.
  const Case cases[] = {
      {"complete", PngFile().ihdr(1, 2, 2).idat(rows).iend().bytes()},
      {"no IEND", PngFile().ihdr(1, 2, 2).idat(rows).bytes()},
      {"split IDAT with a chunk between", PngFile()
                                              .ihdr(1, 2, 2)
                                              .chunk("IDAT", first)
                                              .chunk("tEXt", {'a', 0, 'b'})
                                              .chunk("IDAT", second)
                                              .iend()
                                              .bytes()},
      {"bad checksums",
       PngFile().ihdr(1, 2, 2).chunk("IDAT", z, false).chunk("IEND", {}, false).bytes()},
      {"malformed chunks after IEND", PngFile()
                                          .ihdr(1, 2, 2)
                                          .idat(rows)
                                          .iend()
                                          .chunk("PLTE", {1, 2})
                                          .raw({0xFF, 0xFF, 0xFF, 0xFF, 'I'})
                                          .bytes()},
      {"trailing bytes too short for a chunk header",
       PngFile().ihdr(1, 2, 2).idat(rows).raw({1, 2, 3, 4, 5, 6, 7}).bytes()},
      {"a later IHDR replaces the first",
       PngFile().ihdr(9, 9, 0, 16).ihdr(1, 2, 2).idat(rows).iend().bytes()},
      {"one inflated byte more than needed",
       PngFile().ihdr(1, 2, 2).idat({0, 1, 2, 3, 0, 4, 5, 6, 77}).bytes()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RgbaImage img = decode_ok(c.file);
    EXPECT_EQ(img.width, 1u);
    EXPECT_EQ(img.height, 2u);
    EXPECT_EQ(img.rgba, expected);
  }
}

// Some files have more than one fault, and the expected text fixes which is reported: depth 16
// comes before interlacing, depth 4 before a missing palette, and a zero width before colour type
// 5. Moving a check in the decoder changes these answers.
TEST(PngDecode, FailuresInTheirOrder) {
  const ByteVec sig = {137, 80, 78, 71, 13, 10, 26, 10};
  const ByteVec grey = {0, 5};  // one grey pixel
  ByteVec wrong_sig = PngFile().ihdr(1, 1, 0).idat(grey).iend().bytes();
  wrong_sig[1] = 'Q';
  ByteVec cut_iend = PngFile().ihdr(1, 1, 0).idat(grey).iend().bytes();
  // Leaves three of the four checksum bytes, so the chunk is cut although its data, which is
  // empty, is complete.
  cut_iend.pop_back();
  ByteVec half_stream = zlib_compress(ByteVec(64, 9));
  // The start of the stream is intact, so inflating runs out of input and reports an incomplete
  // stream, not a corrupt one.
  half_stream.resize(half_stream.size() / 2);
  ByteVec short_ihdr;
  put32(short_ihdr, 1);
  put32(short_ihdr, 1);
  // The interlace byte is left out, one short of the 13 that are required.
  short_ihdr.insert(short_ihdr.end(), {8, 0, 0, 0});  // 12 bytes

  struct Case {
    const char* name;
    ByteVec file;
    std::string reason;
  };
  // The length 0, 0, 1, 0 promises 256 bytes where two follow. A 2 x 1 RGBA image needs 1 + 2 * 4
  // = 9 inflated bytes and gets 8; three grey rows of one pixel need 3 * 2 = 6 and get 4. The
  // "twelve bytes" file has four bytes after the signature, too few for a chunk header, so it
  // counts as having no IHDR.
  const Case cases[] = {
      {"seven bytes", ByteVec(sig.begin(), sig.begin() + 7), "invalid PNG signature"},
      {"wrong signature", wrong_sig, "invalid PNG signature"},
      {"twelve bytes", PngFile().raw({0, 0, 0, 13}).bytes(), "missing IHDR"},
      {"chunk longer than the file",
       PngFile().ihdr(1, 1, 0).raw({0, 0, 1, 0, 'I', 'D', 'A', 'T', 1, 2}).bytes(),
       "truncated PNG chunk"},
      {"ends inside the IEND checksum", cut_iend, "truncated PNG chunk"},
      {"truncated chunk after complete data",
       PngFile().ihdr(1, 1, 0).idat(grey).raw({0, 0, 0, 9, 'z', 'z', 'z', 'z'}).bytes(),
       "truncated PNG chunk"},
      {"IHDR of 12 bytes", PngFile().chunk("IHDR", short_ihdr).bytes(), "IHDR too short"},
      {"PLTE of 7 bytes on an RGB image",
       PngFile().ihdr(1, 1, 2).plte({1, 2, 3, 4, 5, 6, 7}).idat({0, 1, 2, 3}).iend().bytes(),
       "bad PLTE length"},
      {"no IHDR chunk", PngFile().idat(grey).iend().bytes(), "missing IHDR"},
      {"16-bit", PngFile().ihdr(1, 1, 0, 16, 1).idat(grey).iend().bytes(),
       "unsupported bit depth 16 (only 8)"},
      {"4-bit palette with PLTE",
       PngFile().ihdr(1, 1, 3, 4).plte({1, 2, 3}).idat(grey).iend().bytes(),
       "unsupported bit depth 4 (only 8)"},
      {"4-bit palette without PLTE", PngFile().ihdr(1, 1, 3, 4).idat(grey).iend().bytes(),
       "unsupported bit depth 4 (only 8)"},
      {"interlaced", PngFile().ihdr(1, 1, 0, 8, 1).idat(grey).iend().bytes(),
       "unsupported interlace 1"},
      {"width 0 before colour type 5", PngFile().ihdr(0, 1, 5).idat(grey).iend().bytes(),
       "empty image"},
      {"height 0", PngFile().ihdr(1, 0, 0).idat(grey).iend().bytes(), "empty image"},
      {"palette without PLTE", PngFile().ihdr(1, 1, 3).idat(grey).iend().bytes(),
       "indexed PNG without PLTE"},
      {"palette with empty PLTE", PngFile().ihdr(1, 1, 3).plte({}).idat(grey).iend().bytes(),
       "indexed PNG without PLTE"},
      {"colour type 5", PngFile().ihdr(1, 1, 5).idat(grey).iend().bytes(),
       "unsupported color type 5"},
      {"colour type 1", PngFile().ihdr(1, 1, 1).idat(grey).iend().bytes(),
       "unsupported color type 1"},
      {"largest size", PngFile().ihdr(0xFFFFFFFF, 0xFFFFFFFF, 6).idat(grey).iend().bytes(),
       "image too large: 4294967295x4294967295"},
      {"absurd size with tiny data", PngFile().ihdr(100000, 100000, 6).idat(grey).iend().bytes(),
       "image too large: 100000x100000"},
      {"no IDAT", PngFile().ihdr(1, 1, 0).iend().bytes(), "inflate: incomplete deflate stream"},
      {"stream cut short", PngFile().ihdr(8, 8, 0).chunk("IDAT", half_stream).iend().bytes(),
       "inflate: incomplete deflate stream"},
      {"not a zlib stream",
       PngFile().ihdr(1, 1, 0).chunk("IDAT", {0x12, 0x34, 0x56, 0x78}).iend().bytes(),
       "inflate: corrupt deflate stream"},
      {"one byte short", PngFile().ihdr(2, 1, 6).idat({0, 1, 2, 3, 4, 5, 6, 7}).iend().bytes(),
       "inflated data too short: 8 < 9"},
      {"later rows missing", PngFile().ihdr(1, 3, 0).idat({0, 1, 0, 2}).iend().bytes(),
       "inflated data too short: 4 < 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = decode(c.file);
    // Fatal, because the lines below read the error, which a successful result doesn't have.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::View);
    EXPECT_EQ(r.error().message, "png decode: " + c.reason);
    // In two steps the same failure comes from the size, or else (once the
    // data is inflated) from the decode into the caller's buffer.
    auto size = decoded_size(c.file);
    if (!size.ok()) {
      EXPECT_EQ(size.error().message, r.error().message);
      // Without a size no target can be allocated, so there is nothing more to compare for this
      // file.
      continue;
    }
    // The target has exactly the announced size, so decode_into can't fail on that and has to
    // report the damaged data.
    ByteVec target(std::size_t{size->first} * size->second * 4);
    Status into = decode_into(c.file, target);
    ASSERT_FALSE(into.ok());
    EXPECT_EQ(into.error().kind, ErrorKind::View);
    EXPECT_EQ(into.error().message, r.error().message);
  }
}

// A 1 x 1 RGBA image takes four bytes. The sizes tried are empty, one too small and one too large:
// a roomier buffer is refused as well.
TEST(PngDecode, IntoATargetOfAnotherSizeIsRefused) {
  const ByteVec file = PngFile().ihdr(1, 1, 6).idat({0, 1, 2, 3, 4}).iend().bytes();
  for (std::size_t size : {0u, 3u, 5u}) {
    // The pixel bytes are 1 to 4, so a 7 that was overwritten would be noticed.
    ByteVec target(size, 7);
    Status st = decode_into(file, target);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().kind, ErrorKind::View);
    EXPECT_EQ(st.error().message,
              "png decode: target of " + std::to_string(size) + " bytes for a 1x1 image");
    EXPECT_EQ(target, ByteVec(size, 7)) << "nothing written";
  }
}

// A header that claims a big but accepted size with a small stream must fail
// on the data, fast, without the claimed buffers ever being filled.
TEST(PngDecode, LargeClaimedSizeWithLittleDataFailsQuickly) {
  // The steady clock isn't moved by changes of the system time, which could otherwise upset the
  // two-second limit.
  const auto start = std::chrono::steady_clock::now();
  // Each row needs 1 + 8192 * 4 = 32769 bytes, and 16384 rows make the 536887296 in the message;
  // the stream inflates to five.
  auto r = decode(PngFile().ihdr(8192, 16384, 6).idat({0, 1, 2, 3, 4}).iend().bytes());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "png decode: inflated data too short: 5 < 536887296");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The limit is a cap, not an expected size: reaching it gives the first 100 bytes as a success,
// and a limit ten bytes above the real 4194304 gives just the data.
TEST(PngInflate, StopsAtTheLimit) {
  const ByteVec zeros(4 << 20, 0);
  const ByteVec z = zlib_compress(zeros);
  auto r = inflate(z, 100);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->size(), 100u);
  auto whole = inflate(z, zeros.size() + 10);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(*whole, zeros);
}

TEST(PngDimensions, ReadsIhdrOnly) {
  ByteVec file = PngFile().ihdr(640, 480, 2).idat({0, 1, 2, 3}).iend().bytes();
  ByteVec damaged = file;
  // Signature and IHDR chunk take 8 + 25 = 33 bytes, so seven bytes of the IDAT chunk are left,
  // not even its whole header.
  damaged.resize(40);  // later chunks cut off
  ByteVec wrong_length = file;
  // Offsets 8 to 11 hold the IHDR length; its value 13 sits in the last of them.
  wrong_length[11] = 0;  // IHDR length 0 is not examined
  // 8 bytes of signature, 4 of length, 4 of type and 13 of data make 29, so the checksum isn't
  // required. One byte less is refused, although the size itself is still complete.
  ByteVec first29(file.begin(), file.begin() + 29);
  ByteVec first28(file.begin(), file.begin() + 28);
  ByteVec not_ihdr = file;
  // The chunk type starts at offset 12.
  not_ihdr[12] = 'X';
  ByteVec bad_sig = file;
  bad_sig[0] = 0;

  struct Case {
    const char* name;
    ByteVec data;
    std::optional<ImageSize> size;
  };
  // A width of 0xFFFFFFFF is reported as it stands: reading the size applies no upper limit, only
  // zero is refused.
  const Case cases[] = {
      {"whole file", file, ImageSize{640, 480}},
      {"later chunks damaged", damaged, ImageSize{640, 480}},
      {"length field ignored", wrong_length, ImageSize{640, 480}},
      {"29 bytes", first29, ImageSize{640, 480}},
      {"28 bytes", first28, std::nullopt},
      {"first chunk not IHDR", not_ihdr, std::nullopt},
      {"bad signature", bad_sig, std::nullopt},
      {"width 0", PngFile().ihdr(0, 5, 2).bytes(), std::nullopt},
      {"height 0", PngFile().ihdr(5, 0, 2).bytes(), std::nullopt},
      {"largest", PngFile().ihdr(0xFFFFFFFF, 1, 2).bytes(), ImageSize{0xFFFFFFFF, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(png_dimensions(c.data), c.size);
  }
}

TEST(JpegDimensions, WalksMarkers) {
  // SOFn segment: FF Cn, length 17, precision 8, height, width, ...
  auto sof = [](std::uint8_t marker, std::uint16_t h, std::uint16_t w) {
    // The length 17 counts its own two bytes but not the marker, so the segment is 19 bytes long.
    // Height is stored before width, which is why the arguments are in that order and the expected
    // ImageSize in the other.
    return ByteVec{0xFF,
                   marker,
                   0,
                   17,
                   8,
                   static_cast<std::uint8_t>(h >> 8),
                   static_cast<std::uint8_t>(h),
                   static_cast<std::uint8_t>(w >> 8),
                   static_cast<std::uint8_t>(w),
                   3,
                   1,
                   0x22,
                   0,
                   2,
                   0x11,
                   1,
                   3,
                   0x11,
                   1};
  };
  auto cat = [](std::initializer_list<ByteVec> parts) {
    ByteVec out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const ByteVec soi = {0xFF, 0xD8};
  const ByteVec app0 = {0xFF, 0xE0, 0, 6, 'J', 'F', 'I', 'F'};
  const ByteVec dht = {0xFF, 0xC4, 0, 5, 1, 2, 3};
  // 0xC4 and 0xCC lie among the frame markers 0xC0 to 0xCF but introduce tables, so a plain range
  // check would read a size out of them.
  const ByteVec dac = {0xFF, 0xCC, 0, 4, 1, 2};
  // The last three bytes are scan data that the segment length of 4 doesn't cover; the walk has to
  // pass over them to the next 0xFF.
  const ByteVec scan = {0xFF, 0xDA, 0, 4, 9, 9, 0x12, 0x34, 0x56};

  struct Case {
    const char* name;
    ByteVec data;
    std::optional<ImageSize> size;
  };
  // A segment length includes its own two bytes, so 0 and 1 are impossible and end the walk, even
  // with a good frame behind them. A frame with height 0 ends it too, instead of handing over to
  // the next frame. Markers 0x01, 0xD8 and 0xD9 stand alone: reading a length after them would
  // skip the frame.
  const Case cases[] = {
      {"baseline", cat({soi, app0, sof(0xC0, 480, 640)}), ImageSize{640, 480}},
      {"progressive", cat({soi, sof(0xC2, 10, 20)}), ImageSize{20, 10}},
      {"huffman table first is skipped", cat({soi, dht, sof(0xC1, 3, 4)}), ImageSize{4, 3}},
      {"arithmetic table is not a frame", cat({soi, dac, sof(0xCF, 5, 6)}), ImageSize{6, 5}},
      {"fill bytes before a marker", cat({soi, {0xFF, 0xFF, 0xFF}, sof(0xC0, 7, 8)}),
       ImageSize{8, 7}},
      {"stray bytes are scanned over", cat({soi, {0x00, 0x11}, sof(0xC0, 7, 8)}), ImageSize{8, 7}},
      {"standalone markers", cat({soi, {0xFF, 0xD8, 0xFF, 0x01, 0xFF, 0xD9}, sof(0xC3, 1, 2)}),
       ImageSize{2, 1}},
      {"after a scan", cat({soi, scan, sof(0xC0, 9, 9)}), ImageSize{9, 9}},
      {"segment length 0", cat({soi, {0xFF, 0xE0, 0, 0, 1, 2}, sof(0xC0, 7, 8)}), std::nullopt},
      {"segment length 1", cat({soi, {0xFF, 0xE0, 0, 1, 1, 2}, sof(0xC0, 7, 8)}), std::nullopt},
      {"height 0 stops the walk", cat({soi, sof(0xC0, 0, 8), sof(0xC0, 7, 8)}), std::nullopt},
      {"width 0", cat({soi, sof(0xC0, 7, 0)}), std::nullopt},
      {"begins with end of image", {0xFF, 0xD9, 0xFF, 0xC0, 0, 17, 8, 0, 1, 0, 1}, std::nullopt},
      {"fewer than 6 bytes", {0xFF, 0xD8, 0xFF, 0xC0, 0}, std::nullopt},
      {"frame header cut before the width", ByteVec{0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 0, 1, 0},
       std::nullopt},
      {"no frame header", cat({soi, app0, {0xFF, 0xD9}}), std::nullopt},
      {"only fill bytes", {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},
      {"segment length past the end", cat({soi, {0xFF, 0xE0, 0xFF, 0xF0, 0, 0}}), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jpeg_dimensions(c.data), c.size);
  }
}

}  // namespace
}  // namespace quillet::png
