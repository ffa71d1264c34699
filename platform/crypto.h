// SHA-256 (OpenSSL on the host, BCrypt on Windows) and random bytes from the system's generator.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "toolkit/async/future.h"

namespace platform {

// Incremental SHA-256: feed chunks with update(), then finishHex() once.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(const void* data, size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // The 32-byte digest; the object cannot be fed afterwards.
  std::vector<uint8_t> finish();
  // The digest as 64 lower-case hexadecimal digits.
  std::string finishHex();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

std::string toHex(const std::vector<uint8_t>& bytes);

// Lower-case hexadecimal SHA-256 of some bytes.
std::string sha256Hex(std::string_view bytes);
// Of a stream read to its end.
std::string sha256Hex(std::istream& stream);
// Of a file read in full; throws PlatformException when it cannot be opened or read.
// Blocking: call it through toolkit::runBlocking (or sha256File) from the application thread.
std::string sha256FileHex(const std::filesystem::path& file);

// sha256FileHex on a worker thread.
toolkit::Future<std::string> sha256File(std::filesystem::path file);

// `count` bytes from the system's cryptographic generator.
std::vector<uint8_t> randomBytes(size_t count);

}  // namespace platform
