/*
 * Turns the answer listing running processes into WindowsProcessInfo values, decodes their icons,
 * and matches them against a search. A malformed answer throws FormatError, whereas an icon
 * rejected by the checks here just leaves its process without a picture.
 */
#include "lib/ui/presentation/windows_process_info.h"

#include <span>

#include "lib/utils/base64.h"
#include "lib/utils/format_error.h"
#include "lib/utils/text.h"
#include "toolkit/rendering/png_decoder.h"

namespace app {

using toolkit::EncodableList;
using toolkit::EncodableMap;
using toolkit::EncodableValue;
using toolkit::FindValue;

namespace {

// The casts come before the shifts, as a byte of 0x80 or more shifted by 24 would not fit a signed
// int. The bytes 0, 0, 1, 0 give 256.
uint32_t bigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The size the PNG's header states; the header chunk always comes first.
bool headerWithinLimits(std::span<const uint8_t> png) {
  // The 24 bytes are the 8-byte signature, the chunk's length and type at 8 and 12, then width at
  // 16 and height at 20.
  if (png.size() < 24 || png[12] != 'I' || png[13] != 'H' || png[14] != 'D' || png[15] != 'R') return false;
  const uint32_t width = bigEndian32(png.data() + 16);
  const uint32_t height = bigEndian32(png.data() + 20);
  return width > 0 && height > 0 && width <= uint32_t(kMaxProcessIconSide) && height <= uint32_t(kMaxProcessIconSide);
}

}  // namespace

std::shared_ptr<const toolkit::ImagePixels> decodeProcessIcon(std::string_view base64Text) {
  const std::string text = trimUnicode(base64Text);
  // The length is checked before decoding, so an overlong text costs no decoding work.
  if (text.empty() || text.size() > kMaxProcessIconText) return nullptr;
  std::string bytes;
  try {
    bytes = base64Decode(text);
  } catch (const FormatError&) {
    return nullptr;
  }
  const std::span<const uint8_t> png(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // The stated size is checked before decodePng, so an image whose header exceeds
  // kMaxProcessIconSide is not unpacked at all.
  if (!toolkit::looksLikePng(png) || !headerWithinLimits(png)) return nullptr;
  return toolkit::decodePng(png);
}

std::vector<WindowsProcessInfo> processesFromAnswer(const EncodableValue& answer) {
  if (answer.IsNull()) return {};
  const auto* map = std::get_if<EncodableMap>(&answer);
  if (map == nullptr) throw FormatError("The process list answer is not a map");
  const EncodableValue* listed = FindValue(*map, "processes");
  if (listed == nullptr) return {};
  const auto* list = std::get_if<EncodableList>(listed);
  if (list == nullptr) throw FormatError("\"processes\" is not a list");

  std::vector<WindowsProcessInfo> processes;
  for (const EncodableValue& raw : *list) {
    const auto* item = std::get_if<EncodableMap>(&raw);
    if (item == nullptr) continue;
    // A missing field reads as an empty text, but one of another type throws and ends the whole
    // call, not just this item.
    auto text = [item](const char* key) -> std::string {
      const EncodableValue* value = FindValue(*item, key);
      if (value == nullptr) return {};
      if (const auto* s = std::get_if<std::string>(value)) return *s;
      throw FormatError("\"" + std::string(key) + "\" of a process is not a text");
    };
    std::string name = trimUnicode(text("name"));
    const std::string icon = text("icon");
    int64_t pid = 0;
    if (const EncodableValue* value = FindValue(*item, "pid")) {
      auto integer = value->IntegerValue();
      if (!integer) throw FormatError("\"pid\" of a process is not an integer");
      pid = *integer;
    }
    // Nameless processes are dropped only after their fields are read, so a wrong type in one of
    // them still throws. A missing pid stays 0.
    if (name.empty()) continue;
    processes.push_back({pid, std::move(name), decodeProcessIcon(icon)});
  }
  return processes;
}

// Only the name is lowered, so `query` must already be in lower case. The pid matches on any part
// of its digits: "23" finds 1234.
bool processMatchesQuery(const WindowsProcessInfo& process, std::string_view query) {
  if (query.empty()) return true;
  return toLowerLetters(process.name).find(query) != std::string::npos ||
         std::to_string(process.pid).find(query) != std::string::npos;
}

}  // namespace app
