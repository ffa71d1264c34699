/*
 * Decodes PNG bytes into straight RGBA rows. The chunks are walked first, which checks them and
 * gathers the header, palette, transparent colour and views of the compressed data. Then each row
 * in turn is inflated, unfiltered against the row above and converted. The views point into the
 * caller's bytes, which must stay in place until decoding returns. Malformed input gives null, not
 * a partial image, though a damaged ancillary chunk is merely skipped.
 */
#include "toolkit/rendering/png_decoder.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace toolkit {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG integers are big-endian: 00 00 01 00 reads as 256. Each byte is widened to unsigned before
// its shift, so a high top byte cannot run into a sign bit.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool isType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

struct Header {
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
};

// Samples per pixel. Type 3 has one, the palette index; 0 marks an unknown type, which
// validDepth() refuses before the value is used for row sizes.
int channelsOf(int colorType) {
  switch (colorType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

// Depths below 8 pass only for types 0 and 3, and convertRow() relies on that when it unpacks one
// sample per pixel.
bool validDepth(int colorType, int depth) {
  switch (colorType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

struct PngFile {
  Header header;
  // Entries start opaque; a tRNS chunk may then replace their alpha.
  std::vector<std::array<uint8_t, 4>> palette;  // RGBA
  std::optional<std::array<uint16_t, 3>> transparentKey;  // gray (first) or RGB samples shown transparent
  std::vector<std::span<const uint8_t>> data;   // the IDAT payloads in order
};

std::optional<Header> readHeader(std::span<const uint8_t> d) {
  if (d.size() != 13) return std::nullopt;
  Header h{be32(d.data()), be32(d.data() + 4), d[8], d[9]};
  int compression = d[10], filter = d[11], interlace = d[12];
  // The sides are bounded first, then their product is taken in 64 bits.
  if (h.width == 0 || h.height == 0 || h.width > uint32_t(kPngMaxSide) || h.height > uint32_t(kPngMaxSide)) return std::nullopt;
  if (std::int64_t(h.width) * h.height > kPngMaxPixels) return std::nullopt;
  if (!validDepth(h.colorType, h.bitDepth) || compression != 0 || filter != 0) return std::nullopt;
  if (interlace != 0) return std::nullopt;  // Adam7 is not read
  return h;
}

std::optional<PngFile> readChunks(std::span<const uint8_t> bytes) {
  PngFile png;
  bool haveHeader = false, dataEnded = false, ended = false;
  std::size_t pos = sizeof(kSignature);
  while (!ended) {
    // 12 bytes is the least a chunk takes: length, type and checksum, 4 each. pos never passes the
    // end, as the signature was checked before and each length is checked below, so the
    // subtraction cannot wrap.
    if (bytes.size() - pos < 12) return std::nullopt;  // truncated
    uint32_t length = be32(&bytes[pos]);
    // Compares with what is left instead of adding length to pos, which keeps a huge length from
    // overflowing the sum.
    if (length > 0x7FFFFFFFu || length > bytes.size() - pos - 12) return std::nullopt;
    const uint8_t* type = &bytes[pos + 4];
    std::span<const uint8_t> body = bytes.subspan(pos + 8, length);
    uint32_t stored = be32(&bytes[pos + 8 + length]);
    pos += 12 + std::size_t(length);
    // The case of the first letter tells: 'I' (0x49) lacks bit 0x20 and is critical, 't' (0x74)
    // has it and may be skipped.
    bool critical = (type[0] & 0x20) == 0;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    const bool damaged = false;  // lets the fuzzer past the checksums
#else
    // The checksum covers the type and the body but not the length field, hence 4 + length from
    // the type on.
    const bool damaged = uint32_t(crc32(0, type, 4 + length)) != stored;
#endif
    if (damaged) {
      if (critical) return std::nullopt;
      continue;  // a damaged ancillary chunk is skipped
    }
    // The first intact chunk must be IHDR, since the others are read in its light. A second one
    // later ends in the branch for unknown critical chunks and is refused.
    if (!haveHeader) {
      if (!isType(type, "IHDR")) return std::nullopt;
      auto h = readHeader(body);
      if (!h) return std::nullopt;
      png.header = *h;
      haveHeader = true;
      continue;
    }
    bool isData = isType(type, "IDAT");
    // IDAT chunks must follow one another: another chunk after the first closes the run, and a
    // further IDAT is then refused. A damaged ancillary chunk never gets here and does not close
    // it.
    if (!png.data.empty() && !isData) dataEnded = true;
    if (isData) {
      if (dataEnded) return std::nullopt;
      png.data.push_back(body);
    } else if (isType(type, "IEND")) {
      ended = true;
    } else if (isType(type, "PLTE")) {
      if (!png.data.empty() || !png.palette.empty() || length == 0 || length % 3 != 0 || length / 3 > 256) return std::nullopt;
      for (std::size_t i = 0; i < length; i += 3) png.palette.push_back({body[i], body[i + 1], body[i + 2], 255});
    } else if (isType(type, "tRNS")) {
      if (!png.data.empty()) return std::nullopt;
      int ct = png.header.colorType;
      if (ct == 3) {
        // The list may be shorter than the palette; entries past its end keep alpha 255. The
        // palette must come first, as the alphas are written into it.
        if (png.palette.empty() || length > png.palette.size()) return std::nullopt;
        for (std::size_t i = 0; i < length; ++i) png.palette[i][3] = body[i];
      } else if (ct == 0 && length == 2) {
        // Kept as the raw sample, not scaled to 8 bits, because convertRow() compares it with
        // samples as stored.
        png.transparentKey = std::array<uint16_t, 3>{uint16_t(body[0] << 8 | body[1]), 0, 0};
      } else if (ct == 2 && length == 6) {
        png.transparentKey = std::array<uint16_t, 3>{uint16_t(body[0] << 8 | body[1]), uint16_t(body[2] << 8 | body[3]),
                                                     uint16_t(body[4] << 8 | body[5])};
      } else if (ct == 0 || ct == 2) {
        // A key of the wrong length is refused for types 0 and 2; types 4 and 6 carry their own
        // alpha, and the chunk is ignored there.
        return std::nullopt;
      }
    } else if (critical) {
      return std::nullopt;  // a critical chunk we do not know
    }
  }
  if (png.data.empty() || (png.header.colorType == 3 && png.palette.empty())) return std::nullopt;
  return png;
}

// Feeds the IDAT payloads to zlib and hands out exactly one filtered row at a time.
class RowInflater {
 public:
  // Keeps a reference to the parts, so the list and the bytes it views must outlive the inflater.
  // A failed start shows up as the first read() failing.
  explicit RowInflater(const std::vector<std::span<const uint8_t>>& parts) : parts_(parts) {
    ok_ = inflateInit(&stream_) == Z_OK;
  }
  ~RowInflater() {
    if (ok_) inflateEnd(&stream_);
  }
  // A copy would end the same zlib state twice.
  RowInflater(const RowInflater&) = delete;
  RowInflater& operator=(const RowInflater&) = delete;

  // Fills exactly size bytes or fails. A row may span several parts and a part may hold many rows,
  // so the input position stays in the stream between calls.
  bool read(uint8_t* out, std::size_t size) {
    if (!ok_) return false;
    stream_.next_out = out;
    stream_.avail_out = uInt(size);
    while (stream_.avail_out > 0) {
      // Checked only while bytes are still wanted, so a stream that ends exactly with the last row
      // is accepted.
      if (finished_) return false;  // the stream ended before the image did
      if (stream_.avail_in == 0) {
        if (next_ == parts_.size()) return false;
        const auto& part = parts_[next_++];
        stream_.next_in = const_cast<Bytef*>(part.data());
        stream_.avail_in = uInt(part.size());
        // Goes round again instead of inflating at once, so an empty part simply leads on to the
        // next one.
        continue;
      }
      int rc = inflate(&stream_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        // Not a failure yet: the last call may also have completed the row.
        finished_ = true;
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        return false;
      }
    }
    return true;
  }

 private:
  const std::vector<std::span<const uint8_t>>& parts_;
  z_stream stream_{};
  std::size_t next_ = 0;
  bool ok_ = false;
  bool finished_ = false;
};

// Picks the neighbour (a left, b above, c above left) closest to a + b - c. For 10, 20 and 15 the
// estimate is 15, so c is taken. Ties go to a, then b; another order would restore different
// bytes.
uint8_t paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return uint8_t(pb <= pc ? b : c);
}

// Restores a row in place. line and prev start after the filter byte, prev is already unfiltered,
// and bpp is the distance in bytes to the pixel on the left. An unknown filter fails the image.
bool unfilter(uint8_t filter, uint8_t* line, const uint8_t* prev, std::size_t size, std::size_t bpp) {
  switch (filter) {
    case 0: return true;
    case 1:
      // Runs left to right, since each byte needs its restored left neighbour; the first pixel has
      // none and stays. Sums wrap at 256: with bpp 1, 250 and 10 become 250 and 4.
      for (std::size_t i = bpp; i < size; ++i) line[i] = uint8_t(line[i] + line[i - bpp]);
      return true;
    case 2:
      for (std::size_t i = 0; i < size; ++i) line[i] = uint8_t(line[i] + prev[i]);
      return true;
    case 3:
      for (std::size_t i = 0; i < size; ++i) {
        int left = i >= bpp ? line[i - bpp] : 0;
        // The sum is taken in int, so it does not wrap before halving: 200 and 100 average to 150.
        line[i] = uint8_t(line[i] + ((left + prev[i]) >> 1));
      }
      return true;
    case 4:
      for (std::size_t i = 0; i < size; ++i) {
        // Neighbours left of the row count as 0.
        int left = i >= bpp ? line[i - bpp] : 0, upLeft = i >= bpp ? prev[i - bpp] : 0;
        line[i] = uint8_t(line[i] + paeth(left, prev[i], upLeft));
      }
      return true;
    default: return false;
  }
}

// One unfiltered row to RGBA; false for a palette index past the palette.
bool convertRow(const PngFile& png, const uint8_t* line, uint8_t* out) {
  const Header& h = png.header;
  const int depth = h.bitDepth, channels = channelsOf(h.colorType);
  if (depth < 8) {
    // Spreads the gray samples over 0..255: depth 2 has mask 3 and scale 85, giving 0, 85, 170 and
    // 255.
    const int mask = (1 << depth) - 1, scale = 255 / mask;
    for (uint32_t x = 0; x < h.width; ++x, out += 4) {
      std::size_t bit = std::size_t(x) * depth;
      // The leftmost pixel sits in the highest bits. At depth 2, pixel 1 starts at bit 2 and is
      // shifted down by 8 - 2 - 2 = 4.
      int v = (line[bit / 8] >> (8 - depth - int(bit % 8))) & mask;
      if (h.colorType == 3) {
        if (std::size_t(v) >= png.palette.size()) return false;
        std::memcpy(out, png.palette[std::size_t(v)].data(), 4);
      } else {
        out[0] = out[1] = out[2] = uint8_t(v * scale);
        // Compares the sample before scaling, as the key is stored at the image's own depth.
        out[3] = png.transparentKey && (*png.transparentKey)[0] == v ? 0 : 255;
      }
    }
    return true;
  }
  const int bytesPerSample = depth / 8;
  auto sample = [&](uint32_t x, int c) -> uint16_t {
    const uint8_t* p = line + (std::size_t(x) * channels + c) * bytesPerSample;
    return bytesPerSample == 2 ? uint16_t(p[0] << 8 | p[1]) : p[0];
  };
  // The sample's first byte: all of it at depth 8, the upper half at depth 16. Key matches use
  // sample() instead, so 16-bit colours that differ only in the low byte stay apart.
  auto high = [&](uint32_t x, int c) { return line[(std::size_t(x) * channels + c) * bytesPerSample]; };
  for (uint32_t x = 0; x < h.width; ++x, out += 4) {
    switch (h.colorType) {
      case 0:
        out[0] = out[1] = out[2] = high(x, 0);
        out[3] = png.transparentKey && (*png.transparentKey)[0] == sample(x, 0) ? 0 : 255;
        break;
      case 2: {
        for (int c = 0; c < 3; ++c) out[c] = high(x, c);
        const auto& key = png.transparentKey;
        bool clear = key && (*key)[0] == sample(x, 0) && (*key)[1] == sample(x, 1) && (*key)[2] == sample(x, 2);
        out[3] = clear ? 0 : 255;
        break;
      }
      case 3: {
        uint8_t index = line[x];
        if (index >= png.palette.size()) return false;
        std::memcpy(out, png.palette[index].data(), 4);
        break;
      }
      case 4:
        out[0] = out[1] = out[2] = high(x, 0);
        out[3] = high(x, 1);
        break;
      case 6:
        for (int c = 0; c < 4; ++c) out[c] = high(x, c);
        break;
    }
  }
  return true;
}

}  // namespace

bool looksLikePng(std::span<const uint8_t> bytes) {
  // The length is tested first, so that short input is not read past its end.
  return bytes.size() >= sizeof(kSignature) && std::memcmp(bytes.data(), kSignature, sizeof(kSignature)) == 0;
}

std::shared_ptr<const ImagePixels> decodePng(std::span<const uint8_t> bytes, int targetHeight) {
  if (!looksLikePng(bytes)) return nullptr;
  std::optional<PngFile> png = readChunks(bytes);
  if (!png) return nullptr;
  const Header& h = png->header;
  const std::size_t bitsPerPixel = std::size_t(channelsOf(h.colorType)) * h.bitDepth;
  // Rounded up to whole bytes, as each row starts on a fresh one: 5 pixels of 1 bit take 1 byte, 9
  // take 2.
  const std::size_t rowBytes = (std::size_t(h.width) * bitsPerPixel + 7) / 8;
  // Filters work on bytes, so pixels smaller than a byte use a distance of 1.
  const std::size_t bpp = std::max<std::size_t>(1, bitsPerPixel / 8);

  // Deflate shrinks by at most about 1032:1, so a body too small for the image is refused
  // before the pixels are allocated.
  std::size_t compressed = 0;
  for (const auto& part : png->data) compressed += part.size();
  // Each row adds a filter byte. A 1000x1000 RGBA image inflates to 4,001,000 bytes and so needs
  // at least 3637 compressed ones; the 1024 gives small images slack.
  if ((rowBytes + 1) * h.height > compressed * 1100 + 1024) return nullptr;

  auto image = std::make_shared<ImagePixels>();
  image->width = int(h.width);
  image->height = int(h.height);
  try {
    image->rgba.resize(std::size_t(h.width) * h.height * 4);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Index 0 holds the filter byte. The zeroed previous row stands in for the one above the first.
  std::vector<uint8_t> current(rowBytes + 1), previous(rowBytes + 1, 0);
  RowInflater inflater(png->data);
  for (uint32_t y = 0; y < h.height; ++y) {
    if (!inflater.read(current.data(), current.size())) return nullptr;
    if (!unfilter(current[0], current.data() + 1, previous.data() + 1, rowBytes, bpp)) return nullptr;
    if (!convertRow(*png, current.data() + 1, image->rgba.data() + std::size_t(y) * h.width * 4)) return nullptr;
    // Must come after the conversion: the restored row becomes the reference for the next, and the
    // older buffer is wholly overwritten by the next read.
    current.swap(previous);
  }
  // Scaling needs the whole image, so the full-size pixels are in memory until it is done.
  if (targetHeight > 0 && targetHeight < image->height) return scaleToHeight(*image, targetHeight);
  return image;
}

}  // namespace toolkit
