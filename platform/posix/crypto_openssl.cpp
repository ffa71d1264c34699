// SHA-256 and random bytes through OpenSSL.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/crypto.h"

namespace platform {

// Owns the OpenSSL context; freeing a null one is harmless.
struct Sha256::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // If this throws, the already built state_ member still frees the context.
  if (!state_->ctx || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1)
    throw PlatformException("SHA-256: initialisation failed");
}
// Defaulted here, where State is complete, as unique_ptr needs that to delete it.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(const void* data, size_t size) {
  // Empty input is skipped, so data may then be null.
  if (size && EVP_DigestUpdate(state_->ctx, data, size) != 1) throw PlatformException("SHA-256: update failed");
}

std::vector<uint8_t> Sha256::finish() {
  std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->ctx, digest.data(), &length) != 1) throw PlatformException("SHA-256: final failed");
  // The buffer has room for OpenSSL's largest digest and is cut to the 32 bytes SHA-256 writes.
  // The context is then finalised and takes no more updates.
  digest.resize(length);
  return digest;
}

std::vector<uint8_t> randomBytes(size_t count) {
  std::vector<uint8_t> out(count);
  if (count && RAND_bytes(out.data(), static_cast<int>(count)) != 1) throw PlatformException("random: generator failed");
  return out;
}

}  // namespace platform
