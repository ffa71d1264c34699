/*
 * Builds a PNG in memory from samples that are already packed into rows. Each row is filtered
 * against the unfiltered row above it, the filtered rows are compressed as one zlib stream, and
 * that stream is cut into IDAT chunks. Chunks are appended in file order: header, extra chunks,
 * palette, transparency, data and end. Sizes that disagree or a failed compression throw.
 */
#include "toolkit/testing/png_writer.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace toolkit {

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  // PNG stores integers with the most significant byte first.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

int channelsOf(int colorType) {
  switch (colorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// Picks whichever of left, above and upper left is nearest to a + b - c, with ties going in that
// order. For 10, 20 and 12 the estimate is 18, the distances are 8, 2 and 6, and 20 is chosen.
int paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The filtered form of `row` given the unfiltered row above it.
std::vector<uint8_t> filterRow(uint8_t filter, const uint8_t* row, const uint8_t* above, std::size_t size, std::size_t bpp) {
  std::vector<uint8_t> out{filter};
  for (std::size_t i = 0; i < size; ++i) {
    // Neighbours outside the image count as 0, which covers the first pixel of a row.
    int left = i >= bpp ? row[i - bpp] : 0, up = above[i], upLeft = i >= bpp ? above[i - bpp] : 0;
    int predicted = 0;
    switch (filter) {
      case 1: predicted = left; break;
      case 2: predicted = up; break;
      case 3: predicted = (left + up) / 2; break;
      case 4: predicted = paeth(left, up, upLeft); break;
      default: predicted = 0;
    }
    // The difference wraps modulo 256, as a decoder's addition does: 5 - 10 is stored as 251.
    out.push_back(uint8_t(row[i] - predicted));
  }
  return out;
}

}  // namespace

std::vector<uint8_t> pngChunk(const std::string& type, std::span<const uint8_t> body) {
  std::vector<uint8_t> out;
  put32(out, uint32_t(body.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), body.begin(), body.end());
  // The CRC covers type and body but not the length, so it starts 4 bytes in.
  put32(out, uint32_t(crc32(0, out.data() + 4, uInt(4 + body.size()))));
  return out;
}

std::vector<uint8_t> writePng(const PngWriterOptions& o) {
  const std::size_t bits = std::size_t(channelsOf(o.colorType)) * o.bitDepth;
  // Rows are padded to whole bytes: 9 pixels of 1 bit take 2 bytes. Filters look back at least one
  // byte even when pixels are smaller.
  const std::size_t rowBytes = (std::size_t(o.width) * bits + 7) / 8, bpp = std::max<std::size_t>(1, bits / 8);
  if (o.samples.size() != rowBytes * std::size_t(o.height)) throw std::invalid_argument("sample size does not fit the image");
  std::vector<uint8_t> raw, zero(rowBytes, 0);
  for (int y = 0; y < o.height; ++y) {
    uint8_t filter = o.filters.empty() ? 0 : o.filters[std::size_t(y) % o.filters.size()];
    const uint8_t* row = o.samples.data() + std::size_t(y) * rowBytes;
    const uint8_t* above = y > 0 ? row - rowBytes : zero.data();
    auto filtered = filterRow(filter, row, above, rowBytes, bpp);
    raw.insert(raw.end(), filtered.begin(), filtered.end());
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  // `packedSize` goes in as the buffer's capacity and comes back as the stream's real length,
  // hence the resize after it.
  if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) throw std::runtime_error("compress");
  packed.resize(packedSize);

  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put32(header, uint32_t(o.width));
  put32(header, uint32_t(o.height));
  header.insert(header.end(), {uint8_t(o.bitDepth), uint8_t(o.colorType), 0, 0, uint8_t(o.interlace)});
  auto append = [&out](const std::vector<uint8_t>& chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); };
  append(pngChunk("IHDR", header));
  for (const auto& chunk : o.extraChunks) append(chunk);
  if (!o.palette.empty()) {
    std::vector<uint8_t> body;
    for (const auto& entry : o.palette) body.insert(body.end(), entry.begin(), entry.end());
    append(pngChunk("PLTE", body));
  }
  if (!o.transparency.empty()) append(pngChunk("tRNS", o.transparency));
  // Rounding the step up means that at most `parts` chunks are written: 10 bytes in 3 parts give
  // 4, 4 and 2, while 6 parts give only 5 chunks of 2.
  std::size_t parts = std::size_t(std::max(1, o.dataChunks)), step = (packed.size() + parts - 1) / parts;
  for (std::size_t at = 0; at < packed.size(); at += step) {
    std::size_t n = std::min(step, packed.size() - at);
    append(pngChunk("IDAT", std::span<const uint8_t>(packed.data() + at, n)));
  }
  append(pngChunk("IEND", {}));
  return out;
}

std::vector<uint8_t> writeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba, uint8_t filter) {
  return writePng({.width = width, .height = height, .colorType = 6, .bitDepth = 8, .samples = rgba, .filters = {filter}});
}

}  // namespace toolkit
