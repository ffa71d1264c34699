/*
 * Checks the PNG decoder by feeding it files built in memory and comparing the pixels it returns,
 * or the null it returns for files it refuses. Accepted files come from the test PNG writer, with
 * the expected RGBA bytes beside them. Refused ones are mostly made by taking a valid file apart
 * into chunks, changing one thing and putting it together again, so that the change is what the
 * decoder has to notice. The rest covers cut-off files, scaling down to a height, and swapping the
 * process-wide decoder, which has to be put back before its test ends.
 */
#include "toolkit/rendering/png_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/testing/png_writer.h"

namespace toolkit {
namespace {

using Bytes = std::vector<uint8_t>;
using Chunk = std::pair<std::string, Bytes>;

// PNG stores its integers with the most significant byte first.
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Chunk surgery: split a file into its chunks and put one together again.
std::vector<Chunk> chunksOf(const Bytes& png) {
  // The walk starts after the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, the
  // body and a 4-byte checksum, so it takes 12 + n bytes. The checksum is dropped, and n is taken
  // at its word, so the input has to be a well-formed file.
  std::vector<Chunk> out;
  for (std::size_t pos = 8; pos + 12 <= png.size();) {
    uint32_t n = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 | uint32_t(png[pos + 2]) << 8 | png[pos + 3];
    out.emplace_back(std::string(png.begin() + long(pos) + 4, png.begin() + long(pos) + 8),
                     Bytes(png.begin() + long(pos) + 8, png.begin() + long(pos) + 8 + n));
    pos += 12 + n;
  }
  return out;
}

// Puts the signature in front and wraps each body afresh with pngChunk. Lengths and checksums
// therefore fit the edited bodies, and a refusal is down to the edit itself.
Bytes assemble(const std::vector<Chunk>& chunks) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const auto& [type, body] : chunks) {
    Bytes c = pngChunk(type, body);
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

// The 13 bytes of a header body: width, height, depth, colour type, compression method, filter
// method and interlacing. Nothing is checked here, so the tests can write combinations PNG does
// not allow.
Bytes ihdr(uint32_t w, uint32_t h, int depth, int colorType, int interlace = 0) {
  return concat({be32(w), be32(h), {uint8_t(depth), uint8_t(colorType), 0, 0, uint8_t(interlace)}});
}

Bytes deflated(const Bytes& raw) {
  // n goes in as the room available, the most zlib can need for this input, and comes back as the
  // size actually written. The buffer is cut to that.
  uLongf n = compressBound(uLong(raw.size()));
  Bytes out(n);
  compress2(out.data(), &n, raw.data(), uLong(raw.size()), 9);
  out.resize(n);
  return out;
}

// A small image with varied bytes, so every filter predicts something different per byte.
Bytes noise(std::size_t n, uint32_t seed) {
  Bytes out(n);
  for (auto& b : out) {
    // A linear congruential generator: the same seed gives the same bytes on each run. The byte is
    // taken from bits 16 to 23 because the lowest bits of such a generator repeat after short
    // periods.
    seed = seed * 1103515245u + 12345u;
    b = uint8_t(seed >> 16);
  }
  return out;
}

// Adds an alpha of 255 after each RGB triple. The length must be a multiple of 3, as the loop
// reads three bytes at a time.
Bytes opaque(const Bytes& rgb) {
  Bytes out;
  for (std::size_t i = 0; i < rgb.size(); i += 3) out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  return out;
}

// Spells out grey pixels as RGBA from pairs of value and alpha.
Bytes grays(std::initializer_list<std::pair<uint8_t, uint8_t>> valueAlpha) {
  Bytes out;
  for (auto [v, a] : valueAlpha) out.insert(out.end(), {v, v, v, a});
  return out;
}

// A file to write and the pixels it must decode to, as 8-bit RGBA whatever the file's own format.
struct GoodCase {
  std::string name;
  PngWriterOptions png;
  Bytes rgba;
};

std::vector<GoodCase> goodCases() {
  Bytes rgba = noise(3 * 5 * 4, 7), rgb = noise(4 * 3 * 3, 11), gray = noise(5 * 4, 3);
  // Grey samples narrower than 8 bits are stretched to the full range: a 2-bit 1 becomes 255 / 3 =
  // 85 and a 4-bit 5 becomes 5 × 17 = 85. The transparent level is compared before stretching, so
  // key 5 matches the 4-bit sample 5. Palette samples are indices and are not stretched, and
  // entries beyond the end of the transparency list are opaque.
  std::vector<GoodCase> cases = {
      {"RGBA, one row per filter", {.width = 3, .height = 5, .colorType = 6, .samples = rgba, .filters = {0, 1, 2, 3, 4}}, rgba},
      {"RGB over three data chunks",
       {.width = 4, .height = 3, .colorType = 2, .samples = rgb, .filters = {4, 3, 1}, .dataChunks = 3},
       opaque(rgb)},
      {"gray with up and average filters", {.width = 5, .height = 4, .colorType = 0, .samples = gray, .filters = {2, 3}},
       [&] {
         Bytes out;
         for (uint8_t g : gray) out.insert(out.end(), {g, g, g, 255});
         return out;
       }()},
      // 16-bit samples keep their high byte; the transparent key compares all 16 bits.
      {"RGB 16-bit with a colour key",
       {.width = 3, .height = 1, .colorType = 2, .bitDepth = 16,
        .samples = {0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x01, 0x03, 0x03, 0x04, 0x05, 0x06},
        .filters = {1}, .transparency = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
       {0x12, 0xAB, 0x00, 255, 0x01, 0x03, 0x05, 0, 0x01, 0x03, 0x05, 255}},
      {"RGBA 16-bit", {.width = 1, .height = 1, .colorType = 6, .bitDepth = 16, .samples = {1, 2, 3, 4, 5, 6, 7, 8}}, {1, 3, 5, 7}},
      {"gray+alpha 8-bit", {.width = 2, .height = 1, .colorType = 4, .samples = {10, 20, 30, 40}, .filters = {4}},
       grays({{10, 20}, {30, 40}})},
      {"gray+alpha 16-bit", {.width = 1, .height = 1, .colorType = 4, .bitDepth = 16, .samples = {0xAB, 0x12, 0xCD, 0x34}},
       grays({{0xAB, 0xCD}})},
      {"gray 16-bit", {.width = 2, .height = 1, .colorType = 0, .bitDepth = 16, .samples = {0xFF, 0x00, 0x7F, 0x80}},
       grays({{255, 255}, {127, 255}})},
      // A row of 10 one-bit pixels takes two bytes; the padding bits are set and must not show.
      {"gray 1-bit with padding",
       {.width = 10, .height = 2, .colorType = 0, .bitDepth = 1, .samples = {0b10110010, 0b01111111, 0b01001101, 0b10000000}, .filters = {0, 2}},
       grays({{255, 255}, {0, 255}, {255, 255}, {255, 255}, {0, 255}, {0, 255}, {255, 255}, {0, 255}, {0, 255}, {255, 255},
              {0, 255}, {255, 255}, {0, 255}, {0, 255}, {255, 255}, {255, 255}, {0, 255}, {255, 255}, {255, 255}, {0, 255}})},
      {"gray 2-bit", {.width = 4, .height = 1, .colorType = 0, .bitDepth = 2, .samples = {0b00011011}},
       grays({{0, 255}, {85, 255}, {170, 255}, {255, 255}})},
      {"gray 4-bit with a transparent level",
       {.width = 3, .height = 1, .colorType = 0, .bitDepth = 4, .samples = {0x0F, 0x50}, .transparency = {0x00, 0x05}},
       grays({{0, 255}, {255, 255}, {85, 0}})},
      {"palette 8-bit, transparency for the first entries",
       {.width = 3, .height = 1, .colorType = 3, .samples = {0, 1, 2}, .palette = {{{1, 2, 3}}, {{4, 5, 6}}, {{7, 8, 9}}},
        .transparency = {0x00, 0x80}},
       {1, 2, 3, 0, 4, 5, 6, 128, 7, 8, 9, 255}},
      {"palette 1-bit", {.width = 9, .height = 1, .colorType = 3, .bitDepth = 1, .samples = {0b10000001, 0b10000000},
                         .palette = {{{0, 0, 0}}, {{200, 100, 50}}}},
       [] {
         Bytes out;
         for (int i = 0; i < 9; ++i) {
           // Pixels are packed from the most significant bit down. 0b10000001 sets pixels 0 and 7,
           // and the ninth pixel is the top bit of the second byte.
           bool on = i == 0 || i == 7 || i == 8;
           out.insert(out.end(), {uint8_t(on ? 200 : 0), uint8_t(on ? 100 : 0), uint8_t(on ? 50 : 0), 255});
         }
         return out;
       }()},
      {"palette 2-bit", {.width = 4, .height = 1, .colorType = 3, .bitDepth = 2, .samples = {0b11100100},
                         .palette = {{{0, 0, 0}}, {{1, 1, 1}}, {{2, 2, 2}}, {{3, 3, 3}}}},
       grays({{3, 255}, {2, 255}, {1, 255}, {0, 255}})},
      {"palette 4-bit, odd width", {.width = 3, .height = 1, .colorType = 3, .bitDepth = 4, .samples = {0x21, 0x0F},
                                    .palette = {{{0, 0, 0}}, {{10, 10, 10}}, {{20, 20, 20}}}},
       grays({{20, 255}, {10, 255}, {0, 255}})},
      {"unknown and damaged ancillary chunks are skipped",
       {.width = 1, .height = 1, .colorType = 6, .samples = {9, 8, 7, 6},
        .extraChunks = {pngChunk("quOr", Bytes{1, 2}), [] {
                          // The last byte of a chunk belongs to its checksum, so flipping it
                          // damages the chunk and leaves the body alone. The lower-case first
                          // letter marks the chunk as ancillary, which is why the decoder may pass
                          // over it.
                          Bytes c = pngChunk("tEXt", Bytes{'a', 0, 'b'});
                          c.back() ^= 0xFF;
                          return c;
                        }()}},
       {9, 8, 7, 6}},
  };
  return cases;
}

TEST(PngDecoder, DecodesEveryColourTypeDepthAndFilter) {
  for (const auto& c : goodCases()) {
    auto image = decodePng(writePng(c.png));
    // Stops the test on null, since the lines below dereference the image.
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->width, c.png.width) << c.name;
    EXPECT_EQ(image->height, c.png.height) << c.name;
    EXPECT_EQ(image->rgba, c.rgba) << c.name;
  }
}

TEST(PngDecoder, RefusesMalformedAndOversizedFiles) {
  const Bytes valid = writePng({.width = 2, .height = 2, .colorType = 3, .samples = {0, 1, 1, 0}, .palette = {{{0, 0, 0}}, {{9, 9, 9}}}});
  const auto chunks = chunksOf(valid);  // IHDR, PLTE, IDAT, IEND
  // Works on a copy of the chunks, so each case differs from the valid file by its own change
  // alone.
  auto edited = [&](auto change) {
    auto c = chunks;
    change(c);
    return assemble(c);
  };
  auto withHeader = [&](Bytes header) { return edited([&](auto& c) { c[0].second = header; }); };
  // 64 zero bytes are more than a 1 x 1 image needs, so the cases with a bad depth or colour type
  // are not short of data. For 16000 x 4000 in RGBA, which claims 256 million bytes, they are next
  // to nothing.
  const Bytes tinyData = deflated(Bytes(64, 0));
  auto claiming = [&](uint32_t w, uint32_t h, int depth, int colorType) {
    return assemble({{"IHDR", ihdr(w, h, depth, colorType)}, {"IDAT", tinyData}, {"IEND", {}}});
  };
  Bytes badCrc = valid;
  // The end chunk takes the last 12 bytes and the data chunk's checksum the 4 before them, so this
  // is the last byte of the data chunk's body, which then no longer matches its checksum.
  badCrc[valid.size() - 12 - 5] ^= 0x01;  // inside the IDAT chunk
  Bytes hugeLength = valid;
  // Skips the signature (8), the header chunk (12 + 13) and the palette chunk (12 + 2 entries of 3
  // bytes). The byte there is the top one of the length, so the chunk claims over two billion
  // bytes.
  hugeLength[8 + 25 + 12 + 6 + 0] = 0x7F;  // the IDAT length field

  // The valid file has two rows of three bytes, a filter type and two indices. A height of 3 thus
  // asks for a row that is not there, and {5, 0, 0, 0, 0, 0} gives the first row a filter type
  // past the last one, 4. Cutting the palette to 3 bytes leaves one entry while the samples still
  // use index 1. An upper-case first letter, as in QUOR, marks a chunk the decoder may not skip.
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}},
      {"another format", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}},
      {"signature only", Bytes(valid.begin(), valid.begin() + 8)},
      {"damaged data chunk", badCrc},
      {"chunk longer than the file", hugeLength},
      {"zero width", withHeader(ihdr(0, 2, 8, 3))},
      {"wider than the side cap", claiming(kPngMaxSide + 1, 1, 8, 0)},
      {"more pixels than the cap", claiming(10000, 7000, 8, 0)},
      {"huge image with a tiny body", claiming(16000, 4000, 8, 6)},
      {"RGB at 4 bits", claiming(1, 1, 4, 2)},
      {"palette at 16 bits", claiming(1, 1, 16, 3)},
      {"unknown colour type", claiming(1, 1, 8, 5)},
      {"interlaced", withHeader(ihdr(2, 2, 8, 3, 1))},
      {"header not first", edited([](auto& c) { std::swap(c[0], c[1]); })},
      {"palette image without palette", edited([](auto& c) { c.erase(c.begin() + 1); })},
      {"palette index past the palette", edited([](auto& c) { c[1].second.resize(3); })},
      {"palette of uneven length", edited([](auto& c) { c[1].second.push_back(1); })},
      {"transparency after the data", edited([](auto& c) { c.insert(c.begin() + 3, {"tRNS", {0}}); })},
      {"more rows than the data holds", withHeader(ihdr(2, 3, 8, 3))},
      {"unknown filter type", edited([](auto& c) { c[2].second = deflated({5, 0, 0, 0, 0, 0}); })},
      {"corrupt compressed data", edited([](auto& c) { c[2].second = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0x00, 0x12}; })},
      {"unknown critical chunk", edited([](auto& c) { c.insert(c.begin() + 1, {"QUOR", {1}}); })},
      {"data chunks split by another chunk",
       edited([](auto& c) { c.insert(c.begin() + 3, {{"teXt", {1}}, {"IDAT", {}}}); })},
      {"no end chunk", edited([](auto& c) { c.pop_back(); })},
  };
  // The unchanged file has to decode, or the refusals below would prove nothing.
  ASSERT_TRUE(decodePng(valid));
  for (const auto& [name, bytes] : cases) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(decodePng(bytes), nullptr) << name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << name << " (a refusal must not hang)";
  }
}

TEST(PngDecoder, EveryTruncationIsRefused) {
  // Two data chunks put one of the cuts exactly between them, where what remains is a run of whole
  // chunks. The longest cut lacks just the last checksum byte of the end chunk.
  const Bytes valid = writePng({.width = 3, .height = 3, .colorType = 2, .samples = noise(27, 5), .filters = {4}, .dataChunks = 2});
  for (std::size_t n = 0; n < valid.size(); ++n) {
    EXPECT_EQ(decodePng(std::span<const uint8_t>(valid.data(), n)), nullptr) << "cut at " << n;
  }
}

TEST(PngDecoder, ScalesDownToTheTargetHeightWeightingByAlpha) {
  // Left half: a transparent black row over an opaque white one; right half: opaque grey.
  const Bytes rgba = {0, 0, 0, 0, 0, 0, 0, 0, 100, 100, 100, 255, 100, 100, 100, 255,
                      255, 255, 255, 255, 255, 255, 255, 255, 100, 100, 100, 255, 100, 100, 100, 255};
  const Bytes png = writeRgbaPng(4, 2, rgba);
  auto half = decodePng(png, 1);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->width, 2);
  EXPECT_EQ(half->height, 1);
  // Each result pixel averages a 2 x 2 block. On the left alpha is (0 + 0 + 255 + 255) / 4,
  // rounded to 128, and the colour is weighted by alpha, so the clear black pixels count for
  // nothing and it stays 255. A plain average would darken it to about 128.
  EXPECT_EQ(half->rgba, (Bytes{255, 255, 255, 128, 100, 100, 100, 255}));

  // A target of 0 asks for no scaling, 2 is the height the image already has and 5 is more than it
  // has.
  for (int target : {0, 2, 5}) {
    auto same = decodePng(png, target);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->rgba, rgba) << "target " << target << " never scales up";
  }
  // The width in proportion is 1 × 4 / 6 = 0.67, which must not end up as zero.
  auto thin = scaleToHeight(ImagePixels{1, 6, Bytes(24, 255)}, 4);
  EXPECT_EQ(thin->width, 1) << "at least one column";
  EXPECT_EQ(thin->height, 4);
}

TEST(PngDecoder, IsTheBuiltInDecoderUntilAnotherIsSet) {
  const Bytes png = writeRgbaPng(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  auto image = ImageDecoder::current().decode(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2);

  // Refuses whatever it is given, so a null result shows that this decoder was asked and not the
  // built-in one.
  class Refusing : public ImageDecoder {
   public:
    std::shared_ptr<const ImagePixels> decode(std::span<const uint8_t>, int) const override { return nullptr; }
  } refusing;
  // This hands over the address of a local object, so the reset below has to run before the test
  // returns. The check in between is an EXPECT, which carries on after a failure and still reaches
  // the reset; an ASSERT would leave a dangling pointer for later tests.
  ImageDecoder::setCurrent(&refusing);
  EXPECT_EQ(ImageDecoder::current().decode(png), nullptr);
  // Null brings the built-in decoder back, as the next line confirms.
  ImageDecoder::setCurrent(nullptr);
  EXPECT_TRUE(ImageDecoder::current().decode(png));
}

}  // namespace
}  // namespace toolkit
