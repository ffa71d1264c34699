// The MTUs the tunnel takes: the settings screen sends only these and the plugin stores only these.
#pragma once

#include <cstdint>
#include <limits>

namespace quorvel {

inline constexpr int64_t kMinTunMtu = 1;
// The plugin keeps the MTU as a 32-bit value.
inline constexpr int64_t kMaxTunMtu = std::numeric_limits<int32_t>::max();

constexpr bool IsAcceptedTunMtu(int64_t mtu) { return mtu >= kMinTunMtu && mtu <= kMaxTunMtu; }

}  // namespace quorvel
