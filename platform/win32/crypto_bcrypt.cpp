// SHA-256 through BCrypt; random bytes from the CRT's rand_s, the system's generator, which needs
// no BCrypt (BCrypt is loaded at its first use, and under Wine it starts a TLS library).
#define _CRT_RAND_S
#include <stdlib.h>
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstring>

#include "platform/crypto.h"

namespace platform {

// Owns the hash handle, which stays null if creating the hash fails; the destructor then has
// nothing to destroy.
struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash) BCryptDestroyHash(hash);
  }
};

namespace {
void check(NTSTATUS status, const char* what) {
  if (!BCRYPT_SUCCESS(status)) throw SystemException(std::string("SHA-256: ") + what, static_cast<long>(status));
}

BCRYPT_ALG_HANDLE sha256Algorithm() {
  // Opened once and shared by all hashes for the life of the process. If opening throws, the
  // static stays uninitialised and the next call tries again.
  static BCRYPT_ALG_HANDLE handle = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    check(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0), "BCryptOpenAlgorithmProvider");
    return h;
  }();
  return handle;
}
}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  check(BCryptCreateHash(sha256Algorithm(), &state_->hash, nullptr, 0, nullptr, 0, 0), "BCryptCreateHash");
}
Sha256::~Sha256() = default;
// The source of a move is left without a state, so it must not be updated or finished until it is
// assigned a new one.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(const void* data, size_t size) {
  auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
  while (size > 0) {
    // BCrypt takes a 32-bit length, so 2.5 GiB goes in as 1, 1 and 0.5 GiB.
    ULONG chunk = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    check(BCryptHashData(state_->hash, bytes, chunk, 0), "BCryptHashData");
    bytes += chunk;
    size -= chunk;
  }
}

std::vector<uint8_t> Sha256::finish() {
  std::vector<uint8_t> digest(32);
  // The buffer must match the digest length exactly. This ends the hash: no further update or
  // finish can follow.
  check(BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0), "BCryptFinishHash");
  return digest;
}

std::vector<uint8_t> randomBytes(size_t count) {
  std::vector<uint8_t> out(count);
  // Four bytes a turn; for a count of 10 the last turn, at 8, copies only two.
  for (size_t at = 0; at < count; at += sizeof(unsigned int)) {
    unsigned int word = 0;
    if (const errno_t error = rand_s(&word)) throw SystemException("random: rand_s", static_cast<long>(error));
    std::memcpy(out.data() + at, &word, std::min(sizeof word, count - at));
  }
  return out;
}

}  // namespace platform
