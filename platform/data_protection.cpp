/*
 * Writes a marker and two hexadecimal digits per byte, and reads that form back. Input that does
 * not fit gives a failed future, not an exception thrown at the caller.
 */
#include "platform/data_protection.h"

#include "platform/crypto.h"

namespace platform {

toolkit::Future<std::string> InsecureTestDataProtection::protect(std::string plain) {
  std::vector<uint8_t> bytes(plain.begin(), plain.end());
  return toolkit::Future<std::string>::value(std::string(kMarker) + toHex(bytes));
}

toolkit::Future<std::string> InsecureTestDataProtection::unprotect(std::string protectedBytes) {
  auto fail = [] {
    return toolkit::Future<std::string>::error(std::make_exception_ptr(DataProtectionException("data is not protected by this user")));
  };
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  if (protectedBytes.rfind(kMarker, 0) != 0) return fail();
  std::string_view hex = std::string_view(protectedBytes).substr(kMarker.size());
  if (hex.size() % 2) return fail();
  std::string plain;
  for (size_t i = 0; i < hex.size(); i += 2) {
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      // Upper-case digits are refused too, as toHex() writes lower case only.
      return -1;
    };
    int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return fail();
    // "4a" gives 4 * 16 + 10 = 74, the letter J.
    plain += static_cast<char>(high * 16 + low);
  }
  return toolkit::Future<std::string>::value(std::move(plain));
}

}  // namespace platform
