// IPv4 addresses as the routing and connection tables hold them: 32-bit values whose bytes in
// memory are the address's octets in order (network byte order).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

std::array<uint8_t, 4> Ipv4Octets(uint32_t address);
uint32_t Ipv4FromOctets(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
// "a.b.c.d".
std::string FormatIpv4(uint32_t address);

// Only the four-part dotted decimal form is accepted (the system's address parser).
std::optional<uint32_t> ParseIpv4(const std::string& text);

// A port field of the connection table: the port's two bytes in network order at the start of a
// 32-bit value. Gives the port number.
uint16_t PortFromTableField(uint32_t field);

}  // namespace quorvel
