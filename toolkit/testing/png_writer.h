// Writes small PNG files for tests: any colour type and bit depth, chosen row filters, palette
// and transparency chunks, the compressed data split over several IDAT chunks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace toolkit {

struct PngWriterOptions {
  int width = 1;
  int height = 1;
  int colorType = 6;  // 0 gray, 2 RGB, 3 palette, 4 gray+alpha, 6 RGBA
  int bitDepth = 8;
  std::vector<uint8_t> samples;  // the rows packed as the format says, without filter bytes
  std::vector<uint8_t> filters;  // per row, repeated; empty: no filtering
  std::vector<std::array<uint8_t, 3>> palette;
  std::vector<uint8_t> transparency;  // the tRNS body; empty: no chunk
  int interlace = 0;
  int dataChunks = 1;  // how many IDAT chunks carry the compressed rows
  std::vector<std::vector<uint8_t>> extraChunks;  // whole chunks placed before the data
};

std::vector<uint8_t> writePng(const PngWriterOptions& options);
// Straight RGBA8 pixels, top-down, every row filtered with `filter`.
std::vector<uint8_t> writeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba, uint8_t filter = 0);
// One chunk: length, type, body and CRC.
std::vector<uint8_t> pngChunk(const std::string& type, std::span<const uint8_t> body);

}  // namespace toolkit
