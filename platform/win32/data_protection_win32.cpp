/*
 * Encrypts and decrypts byte strings with the Windows data protection API. The class moves its
 * argument into a task for runBlocking, so the task owns the bytes it works on, while the dpapi
 * functions do the work directly on the calling thread and report failure by throwing.
 */
#include <windows.h>
#include <dpapi.h>

#include "platform/data_protection.h"
#include "toolkit/async/blocking.h"

namespace platform {
namespace {

// The API allocates the output with LocalAlloc; this frees it on every way out, including a throw.
struct LocalBlob {
  DATA_BLOB blob{};
  ~LocalBlob() {
    if (blob.pbData) LocalFree(blob.pbData);
  }
};

// Points into the string without copying, so the string must outlive the blob and stay unchanged.
DATA_BLOB view(const std::string& bytes) {
  DATA_BLOB b;
  b.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
  b.cbData = static_cast<DWORD>(bytes.size());
  return b;
}

class DpapiProtection : public DataProtection {
 public:
  toolkit::Future<std::string> protect(std::string plain) override {
    auto work = [plain = std::move(plain)] { return dpapiProtect(plain); };
    return toolkit::runBlocking(std::move(work));
  }
  toolkit::Future<std::string> unprotect(std::string protectedBytes) override {
    auto work = [bytes = std::move(protectedBytes)] { return dpapiUnprotect(bytes); };
    return toolkit::runBlocking(std::move(work));
  }
};

}  // namespace

std::string dpapiProtect(const std::string& plain) {
  DATA_BLOB in = view(plain);
  LocalBlob out;
  // Fails instead of showing a prompt. Without the local-machine flag the result is tied to the
  // current user.
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob))
    throw SystemException("CryptProtectData", static_cast<long>(GetLastError()));
  return std::string(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
}

std::string dpapiUnprotect(const std::string& protectedBytes) {
  DATA_BLOB in = view(protectedBytes);
  LocalBlob out;
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob))
    throw DataProtectionException("CryptUnprotectData failed (error " + std::to_string(GetLastError()) + ")");
  std::string plain(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
  // Wipes the API's copy of the plain text before LocalBlob frees it.
  SecureZeroMemory(out.blob.pbData, out.blob.cbData);
  return plain;
}

std::shared_ptr<DataProtection> createDataProtection() { return std::make_shared<DpapiProtection>(); }

}  // namespace platform
