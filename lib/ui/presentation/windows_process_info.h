// The running processes the plugin lists ("getRunningProcessesWithIcons") for the process
// picker. Their icons come from other programs: they are decoded here, within limits, once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/channels/encodable_value.h"
#include "toolkit/rendering/image.h"

namespace app {

// The largest icon text read (Base64) and the largest icon side decoded, in pixels.
inline constexpr size_t kMaxProcessIconText = 64 * 1024;
inline constexpr int kMaxProcessIconSide = 256;

struct WindowsProcessInfo {
  int64_t pid = 0;
  std::string name;  // trimmed, never empty
  // The decoded icon; null when there was none or it could not be read within the limits.
  std::shared_ptr<const toolkit::ImagePixels> icon;
};

// The image of a Base64 PNG text; null for an empty, oversized, undecodable or hostile one.
std::shared_ptr<const toolkit::ImagePixels> decodeProcessIcon(std::string_view base64Text);

// The processes of an answer in the runner's order. Items that are not maps or have no name are
// left out; a bad icon only loses the icon. Throws FormatError when the answer is not a map,
// "processes" is not a list, or an item's "name" or "icon" is present but not a text or its
// "pid" is present but not an integer. A null answer or missing "processes" gives none.
std::vector<WindowsProcessInfo> processesFromAnswer(const toolkit::EncodableValue& answer);

// Whether the picker's query (already trimmed and lower-cased; empty shows all) matches the
// process: its lower-cased name or its pid's decimal text contains the query.
bool processMatchesQuery(const WindowsProcessInfo& process, std::string_view query);

}  // namespace app
