/*
 * Turns a raw process snapshot into the list shown to the user: one row per program name, sorted,
 * with an icon as Base64 text. The system-specific parts (snapshot, image path, icon) come in as
 * functions, so the row building works on plain data. The pixel conversion is a separate helper
 * for icon bitmaps and works on a copy.
 */
#include "plugin/process_list.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/ascii.h"

namespace quorvel {

std::vector<RunningProcessEntry> BuildProcessRows(const std::vector<SnapshotProcess>& snapshot, uint32_t self_pid,
                                                  const ImagePathLookup& image_path, const IconLookup& icon_png) {
  std::vector<RunningProcessEntry> rows;
  std::set<std::string> listed;
  std::map<std::wstring, std::string> icons;
  for (const SnapshotProcess& process : snapshot) {
    if (process.pid == 0 || process.pid == self_pid || process.name.empty()) continue;
    // The first process with a name wins: "App.exe" with pid 10 and "app.exe" with pid 20 give one
    // row with pid 10.
    if (!listed.insert(ToLowerAscii(process.name)).second) continue;
    RunningProcessEntry row{process.name, process.pid, {}};
    const std::wstring path = image_path(process.pid);
    if (!path.empty()) {
      auto cached = icons.find(path);
      if (cached == icons.end()) {
        const std::vector<uint8_t> png = icon_png(path);
        // An empty icon is cached too, so a path without one is not tried again for another
        // process.
        cached = icons.emplace(path, png.empty() ? std::string() : Base64Encode(png)).first;
      }
      row.icon = cached->second;
    }
    rows.push_back(std::move(row));
  }
  // std::sort is not stable, but names are already unique ignoring case, so no two rows compare
  // equal.
  std::sort(rows.begin(), rows.end(), LessIgnoreCase);
  return rows;
}

bool LessIgnoreCase(const RunningProcessEntry& a, const RunningProcessEntry& b) {
  const std::string left = ToLowerAscii(a.name);
  const std::string right = ToLowerAscii(b.name);
  return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(), [](char x, char y) {
    // Plain char may be signed; compared as unsigned, the bytes of non-ASCII UTF-8 letters sort
    // after ASCII.
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

std::string Base64Encode(const std::vector<uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups: 4 input bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(group >> shift) & 0x3F]);
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One or two bytes are left and the missing ones count as zero bits: the single byte 0x4D
    // gives "TQ==".
    const uint32_t group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out.push_back(kAlphabet[(group >> 18) & 0x3F]);
    out.push_back(kAlphabet[(group >> 12) & 0x3F]);
    out.push_back(rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=');
    out.push_back('=');
  }
  return out;
}

// Undoes the premultiplied alpha. Bitmaps whose alpha is zero throughout are taken to have no
// alpha channel, and the mask then decides between fully opaque and fully transparent.
std::vector<uint8_t> IconPixelsToStraightAlpha(const std::vector<uint8_t>& premultiplied_bgra,
                                               const std::vector<uint8_t>* mask_bgra) {
  std::vector<uint8_t> pixels = premultiplied_bgra;
  const size_t count = pixels.size() / 4;
  bool has_alpha = false;
  for (size_t i = 0; i < count && !has_alpha; ++i) has_alpha = pixels[i * 4 + 3] != 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* pixel = &pixels[i * 4];
    if (!has_alpha) {
      // Any non-black mask pixel means transparent. Without a mask, or past the end of a short
      // one, the pixel becomes opaque.
      const bool masked_out = mask_bgra != nullptr && mask_bgra->size() >= (i + 1) * 4 &&
                              ((*mask_bgra)[i * 4] | (*mask_bgra)[i * 4 + 1] | (*mask_bgra)[i * 4 + 2]) != 0;
      pixel[3] = masked_out ? 0 : 255;
      if (masked_out) pixel[0] = pixel[1] = pixel[2] = 0;
      continue;
    }
    const unsigned alpha = pixel[3];
    if (alpha == 255) continue;
    for (int c = 0; c < 3; ++c) {
      // Adding alpha / 2 rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128.
      // The cap covers colours larger than their alpha, and alpha 0 is handled apart to avoid
      // dividing by zero.
      pixel[c] = alpha == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (pixel[c] * 255u + alpha / 2) / alpha));
    }
  }
  return pixels;
}

std::vector<RunningProcessEntry> CollectRunningProcessesWithIcons() {
  const std::optional<std::vector<SnapshotProcess>> snapshot = TakeProcessSnapshot();
  // A failed snapshot looks to the caller like an empty process list.
  if (!snapshot) return {};
  return BuildProcessRows(*snapshot, CurrentProcessId(), GetProcessImagePath, GetFileIconPng);
}

}  // namespace quorvel
