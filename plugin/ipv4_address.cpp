/*
 * Converts IPv4 addresses and table ports between text, octets and raw 32-bit fields. Everything
 * goes through memory bytes instead of shifts on the whole value, so the results are the same on
 * any byte order.
 */
#include "plugin/ipv4_address.h"

#include <cstring>

#include "plugin/winsock.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace quorvel {

std::array<uint8_t, 4> Ipv4Octets(uint32_t address) {
  std::array<uint8_t, 4> octets{};
  std::memcpy(octets.data(), &address, sizeof(address));
  return octets;
}

uint32_t Ipv4FromOctets(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const std::array<uint8_t, 4> octets = {a, b, c, d};
  uint32_t address = 0;
  std::memcpy(&address, octets.data(), sizeof(address));
  return address;
}

std::string FormatIpv4(uint32_t address) {
  const auto o = Ipv4Octets(address);
  return std::to_string(o[0]) + "." + std::to_string(o[1]) + "." + std::to_string(o[2]) + "." +
         std::to_string(o[3]);
}

std::optional<uint32_t> ParseIpv4(const std::string& text) {
  // On Windows the socket library must be started before inet_pton can be used.
  EnsurePluginWinsock();
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;
  uint32_t address = 0;
  std::memcpy(&address, &parsed, sizeof(address));
  return address;
}

uint16_t PortFromTableField(uint32_t field) {
  uint8_t bytes[4];
  std::memcpy(bytes, &field, sizeof(field));
  // Bytes 0x01 and 0xBB give 1 * 256 + 187 = 443; the other two bytes are ignored.
  return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

}  // namespace quorvel
