// Protection of stored secrets for the current user: DPAPI (CryptProtectData) on Windows. The
// host build has no such service; it uses InsecureTestDataProtection, which only marks and
// encodes the bytes and must never guard real secrets.
#pragma once

#include <memory>
#include <string>

#include "platform/errors.h"
#include "toolkit/async/future.h"

namespace platform {

// Bytes that cannot be unprotected (not made by this user's protection, or damaged).
class DataProtectionException : public PlatformException {
 public:
  using PlatformException::PlatformException;
};

class DataProtection {
 public:
  virtual ~DataProtection() = default;
  virtual toolkit::Future<std::string> protect(std::string plain) = 0;
  virtual toolkit::Future<std::string> unprotect(std::string protectedBytes) = 0;
};

// DPAPI for the current user on Windows; InsecureTestDataProtection on the host.
std::shared_ptr<DataProtection> createDataProtection();

// Reversible marking for tests and host development: NOT protection.
class InsecureTestDataProtection : public DataProtection {
 public:
  static constexpr std::string_view kMarker = "INSECURE-TEST-PROTECTION:";
  toolkit::Future<std::string> protect(std::string plain) override;
  toolkit::Future<std::string> unprotect(std::string protectedBytes) override;
};

#ifdef _WIN32
// The blocking DPAPI calls behind the Windows backend.
std::string dpapiProtect(const std::string& plain);
std::string dpapiUnprotect(const std::string& protectedBytes);
#endif

}  // namespace platform
